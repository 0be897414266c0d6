#pragma once
// Keeps the first columns of a table view in view while the others scroll past them. The view
// itself never scrolls sideways: scrolling hides, one whole column a step, the scrollable columns
// that have gone past the kept ones, the way a grid scrolls by columns. One view thus paints,
// hit-tests and edits every cell, and its cursor, keys and colours are the same in either part.
//
// The kept columns are the first `count` in visual order, whichever those are. The scroll position
// is the number of scrollable columns hidden; the view's horizontal scroll bar shows it.
//
// Ownership: holds the header it works on, which must outlive it; hides and shows only sections it
// hid itself.
#include <QHash>

class QHeaderView;

class FrozenColumns {
public:
    explicit FrozenColumns(QHeaderView* header) : m_header(header) {}

    void setCount(int count);
    int count() const { return m_count; }
    // Scrollable columns hidden now.
    int scrolled() const { return m_scrolled; }

    // The scroll bar's range for a viewport this wide: its greatest value (at which the last column
    // is in view) and its page, the scrollable columns that fit beside the kept ones.
    struct Range {
        int maximum = 0;
        int page = 1;
    };
    Range range(int viewportWidth) const;

    // Hides the first `scrolled` scrollable columns and shows the others.
    void apply(int scrolled);
    // After columns were moved: hides by the new visual order.
    void reapply();
    // Shows every column again and forgets the scroll (the columns are being replaced).
    void reset();

    // The least change of the scroll position that shows visual column `visual` whole, or as much of
    // it as fits beside the kept columns; kept columns need none.
    int scrollToShow(int visual, int viewportWidth) const;

    // A column's width, also while it is scrolled out of view.
    int width(int logical) const;

private:
    int widthAt(int visual) const;
    int keptWidth() const;

    QHeaderView* m_header;
    int m_count = 0;
    int m_scrolled = 0;
    QHash<int, int> m_hidden; // logical column → its width, for the sections hidden here
};
