#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <optional>

// One of the three sticker formats, with its size in points (inches x 72) and its picker caption.
class StickerSize
{
    Q_GADGET
    QML_VALUE_TYPE(stickerSize)
    Q_PROPERTY(Case sizeCase READ sizeCase CONSTANT)
    Q_PROPERTY(QString rawValue READ rawValue CONSTANT)
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString caption READ caption CONSTANT)
    Q_PROPERTY(double width READ width CONSTANT)
    Q_PROPERTY(double height READ height CONSTANT)

public:
    enum class Case
    {
        small,
        medium,
        large
    };
    Q_ENUM(Case)

    static const StickerSize small;
    static const StickerSize medium;
    static const StickerSize large;

    // A value type needs a default; large is the size a Print Labels tab starts at.
    constexpr StickerSize() = default;
    constexpr explicit StickerSize(Case c) : m_case(c) {}

    constexpr Case sizeCase() const { return m_case; }
    QString rawValue() const;
    QString id() const { return rawValue(); }
    QString caption() const;
    double width() const;
    double height() const;

    // The case whose raw value equals text exactly, byte for byte; no trimming or folding.
    static std::optional<StickerSize> fromRawValue(const QString &text);
    static std::array<StickerSize, 3> allCases();

    friend constexpr bool operator==(StickerSize a, StickerSize b) { return a.m_case == b.m_case; }

private:
    Case m_case = Case::large;
};

inline constexpr StickerSize StickerSize::small{StickerSize::Case::small};
inline constexpr StickerSize StickerSize::medium{StickerSize::Case::medium};
inline constexpr StickerSize StickerSize::large{StickerSize::Case::large};

size_t qHash(StickerSize size, size_t seed = 0) noexcept;

Q_DECLARE_METATYPE(StickerSize)
