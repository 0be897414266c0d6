#pragma once
// The titles of a DbGrid's columns. A title with a colour of its own (DbColumn::titleColor) is
// painted here in exactly that colour: the style would turn a section's background role into a
// gradient. The other titles keep the style's look.
//
// Ownership: a child of its grid, which it reads while painting.
#include <QHeaderView>

class DbGrid;

class DbGridTitles : public QHeaderView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DbGridTitles)
public:
    explicit DbGridTitles(DbGrid* grid);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logical) const override;

private:
    DbGrid* m_grid = nullptr;
};
