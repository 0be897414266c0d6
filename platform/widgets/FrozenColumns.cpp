/*
 * Scrolls by hiding header sections, with m_hidden remembering which ones were hidden here and how
 * wide they were. Callers get a position from range() or scrollToShow(), which only calculate, and
 * put it into effect with apply(). Positions count in visual order while m_hidden is keyed by
 * logical column, so a change of order needs reapply().
 */
#include "platform/widgets/FrozenColumns.h"

#include <QHeaderView>

void FrozenColumns::setCount(int count) {
    // Must run under the old count: a column hidden now might become a kept one, and apply() never
    // visits those to show them again.
    reset();
    m_count = qMax(0, count);
}

int FrozenColumns::width(int logical) const {
    const auto hidden = m_hidden.constFind(logical);
    // Qt reports size 0 for a hidden section, so the remembered width is used.
    return hidden != m_hidden.cend() ? *hidden : m_header->sectionSize(logical);
}

int FrozenColumns::widthAt(int visual) const {
    return width(m_header->logicalIndex(visual));
}

int FrozenColumns::keptWidth() const {
    int w = 0;
    for (int v = 0; v < qMin(m_count, m_header->count()); ++v)
        w += widthAt(v);
    return w;
}

FrozenColumns::Range FrozenColumns::range(int viewportWidth) const {
    const int total = m_header->count();
    const int scrollable = qMax(0, total - m_count);
    if (scrollable == 0)
        return {};
    // From the last column back, as many as fit beside the kept ones; at least one always shows.
    const int room = viewportWidth - keptWidth();
    // With 100 kept, a viewport of 400 and five scrollable columns of 120, the room is 300: two
    // fit (240), a third would need 360, so the maximum is 3 and the page 2.
    int fit = 0;
    for (int v = total - 1, used = 0; v >= m_count; --v) {
        used += widthAt(v);
        if (used > room)
            break;
        ++fit;
    }
    fit = qMax(fit, 1);
    return {scrollable - fit, fit};
}

void FrozenColumns::apply(int scrolled) {
    const int total = m_header->count();
    m_scrolled = qBound(0, scrolled, qMax(0, total - m_count));
    for (int v = m_count; v < total; ++v) {
        const int logical = m_header->logicalIndex(v);
        const bool hide = v - m_count < m_scrolled;
        const bool hiddenHere = m_hidden.contains(logical);
        if (hide && !hiddenHere && !m_header->isSectionHidden(logical)) {
            // The width has to be read before hiding. Sections already hidden by others are not
            // entered here, so they are never shown by mistake.
            m_hidden.insert(logical, m_header->sectionSize(logical));
            m_header->hideSection(logical);
        } else if (!hide && hiddenHere) {
            m_hidden.remove(logical);
            m_header->showSection(logical);
        }
    }
}

void FrozenColumns::reapply() {
    const int scrolled = m_scrolled;
    // All are shown first because a moved column may now stand among the kept ones, where apply()
    // would leave it hidden.
    for (auto it = m_hidden.cbegin(); it != m_hidden.cend(); ++it)
        m_header->showSection(it.key());
    m_hidden.clear();
    apply(scrolled);
}

void FrozenColumns::reset() {
    // The header may have fewer sections by now, so keys past its end are skipped.
    for (auto it = m_hidden.cbegin(); it != m_hidden.cend(); ++it)
        if (it.key() < m_header->count())
            m_header->showSection(it.key());
    m_hidden.clear();
    m_scrolled = 0;
}

int FrozenColumns::scrollToShow(int visual, int viewportWidth) const {
    if (visual < m_count || visual >= m_header->count())
        return m_scrolled;
    const int k = visual - m_count;
    if (k < m_scrolled)
        return k;
    // Scroll on until the columns from the first shown to this one fit beside the kept ones.
    const int room = viewportWidth - keptWidth();
    int s = m_scrolled;
    auto span = [&](int from) {
        int w = 0;
        for (int v = m_count + from; v <= visual; ++v)
            w += widthAt(v);
        return w;
    };
    // With the room at 300, columns of 120, nothing scrolled and k = 3, the spans are 480, 360 and
    // 240, so s ends at 2. Stopping at k lets a column wider than the room come first.
    while (s < k && span(s) > room)
        ++s;
    return s;
}
