#include "StickerPreviewView.h"

#include "StickerPainter.h"

#include <QPainter>

StickerPreviewView::StickerPreviewView(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // The corners outside the rounded border show what lies below.
    setFillColor(Qt::transparent);
}

void StickerPreviewView::setStickerData(const StickerData &data)
{
    // The record has no equality: every assignment redraws.
    m_data = data;
    emit stickerDataChanged();
    update();
}

void StickerPreviewView::setStickerSize(StickerSize size)
{
    if (m_size == size)
        return;
    m_size = size;
    emit stickerSizeChanged();
    update();
}

void StickerPreviewView::paint(QPainter *painter)
{
    if (width() <= 0 || height() <= 0)
        return;
    painter->save();
    painter->scale(width() / m_size.width(), height() / m_size.height());
    StickerPainter(m_data, m_size).paint(*painter);
    painter->restore();
}
