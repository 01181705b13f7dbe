// Draws AppLogoTransparent.png, the application's logo: a film reel with a check badge on a
// dark rounded tile, transparent around the tile. Not part of the build; to redraw the image:
//   g++ -std=c++20 -fPIC render_logo.cpp -o /tmp/render_logo $(pkg-config --cflags --libs Qt6Gui)
//   QT_QPA_PLATFORM=offscreen /tmp/render_logo AppLogoTransparent.png
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : "AppLogoTransparent.png";
    constexpr int side = 512;

    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // The tile.
    const QRectF tile(24, 24, side - 48, side - 48);
    QLinearGradient tileFill(tile.topLeft(), tile.bottomLeft());
    tileFill.setColorAt(0, QColor(0x3A, 0x40, 0x4B));
    tileFill.setColorAt(1, QColor(0x1E, 0x21, 0x27));
    p.setPen(QPen(QColor(0xE8, 0xA0, 0x20, 90), 6));
    p.setBrush(tileFill);
    p.drawRoundedRect(tile, 104, 104);

    // The reel: a gold disc with five round windows and a hub.
    const QPointF centre(238, 238);
    QPainterPath reel;
    reel.addEllipse(centre, 150, 150);
    QPainterPath holes;
    for (int i = 0; i < 5; ++i) {
        const double angle = -std::numbers::pi / 2 + i * 2 * std::numbers::pi / 5;
        holes.addEllipse(centre + QPointF(std::cos(angle), std::sin(angle)) * 88, 36, 36);
    }
    holes.addEllipse(centre, 16, 16);
    QLinearGradient gold(QPointF(0, 88), QPointF(0, 388));
    gold.setColorAt(0, QColor(0xF2, 0xB8, 0x48));
    gold.setColorAt(1, QColor(0xC8, 0x82, 0x10));
    p.setPen(Qt::NoPen);
    p.setBrush(gold);
    p.drawPath(reel.subtracted(holes));

    // The check badge, cut out of the reel by a ring in the tile's colour.
    const QPointF badge(356, 356);
    p.setBrush(QColor(0x1E, 0x21, 0x27));
    p.drawEllipse(badge, 86, 86);
    p.setBrush(QColor(0x3F, 0xB9, 0x50));
    p.drawEllipse(badge, 72, 72);
    QPen tick(Qt::white, 20, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(tick);
    p.setBrush(Qt::NoBrush);
    QPainterPath check;
    check.moveTo(badge + QPointF(-34, 2));
    check.lineTo(badge + QPointF(-10, 26));
    check.lineTo(badge + QPointF(36, -24));
    p.drawPath(check);

    p.end();
    return image.save(out) ? 0 : 1;
}
