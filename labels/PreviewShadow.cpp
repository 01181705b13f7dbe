/*
 * Paints a blurred rectangle into an image and reuses it until the size or a setting changes. The
 * blur splits into one curve across and one down, so each is computed once and a pixel's alpha is
 * their product times the colour's. Setters and resizes empty the image, and paint() rebuilds it.
 */
#include "PreviewShadow.h"

#include <QPainter>

#include <cmath>
#include <vector>

namespace {

// A blur radius is taken as twice the standard deviation of the Gaussian, as desktop shadows use.
qreal sigmaOf(qreal blurRadius)
{
    // The floor keeps coverage() from dividing by zero at radius 0, where the edge is then
    // practically sharp.
    return std::max<qreal>(blurRadius / 2, 0.01);
}

// How much of a blurred span [from, to] covers each pixel along one axis: the Gaussian's
// integral over the span, taken at the pixel's centre.
std::vector<float> coverage(int pixels, qreal from, qreal to, qreal sigma)
{
    std::vector<float> values(size_t(std::max(pixels, 0)));
    // With from 15, to 85 and sigma 5, pixel 14 gets about 0.46, pixel 15 about 0.54 and the
    // middle practically 1.
    const qreal scale = 1 / (sigma * std::sqrt(2.0));
    for (int i = 0; i < pixels; ++i) {
        const qreal t = i + 0.5;
        values[size_t(i)] =
            float(0.5 * (std::erf((t - from) * scale) - std::erf((t - to) * scale)));
    }
    return values;
}

} // namespace

PreviewShadow::PreviewShadow(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setFillColor(Qt::transparent);
    // A resize from 100.2 to 100.6 rounds up to the same image width but moves the right edge, so
    // paint()'s size test alone would keep the old image.
    connect(this, &QQuickItem::widthChanged, this, [this] { m_image = {}; });
    connect(this, &QQuickItem::heightChanged, this, [this] { m_image = {}; });
}

void PreviewShadow::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    emit colorChanged();
    changed();
}

void PreviewShadow::setBlurRadius(qreal radius)
{
    if (m_blurRadius == radius)
        return;
    m_blurRadius = radius;
    emit blurChanged();
    emit extentChanged();
    changed();
}

void PreviewShadow::setOffsetX(qreal offset)
{
    if (m_offsetX == offset)
        return;
    m_offsetX = offset;
    emit offsetChanged();
    emit extentChanged();
    changed();
}

void PreviewShadow::setOffsetY(qreal offset)
{
    if (m_offsetY == offset)
        return;
    m_offsetY = offset;
    emit offsetChanged();
    emit extentChanged();
    changed();
}

// The larger offset counts on all sides: blur 10 gives sigma 5 and extent 15, and an offsetY of 4
// makes it 19.
qreal PreviewShadow::extent() const
{
    // Three standard deviations hold all but a trace of the blur.
    return std::ceil(3 * sigmaOf(m_blurRadius) +
                     std::max(std::abs(m_offsetX), std::abs(m_offsetY)));
}

void PreviewShadow::changed()
{
    m_image = {};
    update();
}

void PreviewShadow::paint(QPainter *painter)
{
    const int w = int(std::ceil(width()));
    const int h = int(std::ceil(height()));
    if (w <= 0 || h <= 0)
        return;
    // An emptied image measures 0 by 0, so this also catches changed settings.
    if (m_image.size() != QSize(w, h)) {
        const qreal e = extent();
        const qreal sigma = sigmaOf(m_blurRadius);
        const std::vector<float> across =
            coverage(w, e + m_offsetX, width() - e + m_offsetX, sigma);
        const std::vector<float> down = coverage(h, e + m_offsetY, height() - e + m_offsetY, sigma);
        m_image = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
        const QColor c = m_color.toRgb();
        for (int y = 0; y < h; ++y) {
            auto *line = reinterpret_cast<QRgb *>(m_image.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const qreal a = c.alphaF() * across[size_t(x)] * down[size_t(y)];
                line[x] = qPremultiply(qRgba(c.red(), c.green(), c.blue(), qRound(a * 255)));
            }
        }
    }
    painter->drawImage(QPointF(0, 0), m_image);
}
