#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// A soft drop shadow of a rectangle, drawn with the software renderer as well (no shader). The
// rectangle is the item less `extent` on every side, moved by the offset; the shadow fades out
// within the extent. Place it under the item that casts it:
//     PreviewShadow { x: card.x - extent; y: card.y - extent
//                     width: card.width + 2 * extent; height: card.height + 2 * extent }
class PreviewShadow : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal blurRadius READ blurRadius WRITE setBlurRadius NOTIFY blurChanged)
    Q_PROPERTY(qreal offsetX READ offsetX WRITE setOffsetX NOTIFY offsetChanged)
    Q_PROPERTY(qreal offsetY READ offsetY WRITE setOffsetY NOTIFY offsetChanged)
    // How far the shadow reaches beyond the rectangle: the blur's reach plus the offset.
    Q_PROPERTY(qreal extent READ extent NOTIFY extentChanged)

public:
    explicit PreviewShadow(QQuickItem *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal blurRadius() const { return m_blurRadius; }
    void setBlurRadius(qreal radius);
    qreal offsetX() const { return m_offsetX; }
    void setOffsetX(qreal offset);
    qreal offsetY() const { return m_offsetY; }
    void setOffsetY(qreal offset);
    qreal extent() const;

    void paint(QPainter *painter) override;

signals:
    void colorChanged();
    void blurChanged();
    void offsetChanged();
    void extentChanged();

private:
    void changed();

    QColor m_color = QColor(0, 0, 0, 64);
    qreal m_blurRadius = 10;
    qreal m_offsetX = 0;
    qreal m_offsetY = 0;
    QImage m_image; // the last shadow drawn, kept while size and settings stay
};
