#pragma once

#include "StickerData.h"
#include "StickerSize.h"

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The sticker on screen: the sticker's own drawing scaled to the item's width and height (the
// Print Labels tab gives it the sticker's size times the preview's scale).
//     StickerPreviewView { stickerData: AppState.stickerData; stickerSize: tab.selectedSize }
class StickerPreviewView : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        StickerData stickerData READ stickerData WRITE setStickerData NOTIFY stickerDataChanged)
    Q_PROPERTY(
        StickerSize stickerSize READ stickerSize WRITE setStickerSize NOTIFY stickerSizeChanged)

public:
    explicit StickerPreviewView(QQuickItem *parent = nullptr);

    StickerData stickerData() const { return m_data; }
    void setStickerData(const StickerData &data);
    StickerSize stickerSize() const { return m_size; }
    void setStickerSize(StickerSize size);

    void paint(QPainter *painter) override;

signals:
    void stickerDataChanged();
    void stickerSizeChanged();

private:
    StickerData m_data;
    StickerSize m_size;
};
