#pragma once

#include <QWidget>

class VersionTile;

// The tile's header: version badge, release line and note, region count, chevron and the more
// button. A click beside the more button flips the tile.
class VersionTileHeader : public QWidget {
    Q_OBJECT
public:
    explicit VersionTileHeader(VersionTile *tile);
    QRect moreButtonRect() const;
    bool hasMoreButton() const;
    // The "more" button (shown with an export, edit or delete action); the menu opens under it.
    QWidget *moreButton() const { return m_more; }
    // Shows or hides the more button as the tile's actions say, at its place.
    void syncMoreButton();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    VersionTile *m_tile;
    QWidget *m_more;
};
