#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Settings key of the contact line the user keeps; written by the Print Labels tab.
inline constexpr auto kContactInfoKey = "CorvellaDelivery.contactInfo";

// The texts one drive sticker carries. A plain value: copied whole on every assignment, never
// compared or stored as a whole (only contactInfo is kept, by the Print Labels tab).
struct StickerData
{
    Q_GADGET
    QML_VALUE_TYPE(stickerData)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString aspectRatio MEMBER aspectRatio)
    Q_PROPERTY(QString frameRate MEMBER frameRate)
    Q_PROPERTY(QString audioConfig MEMBER audioConfig)
    Q_PROPERTY(QString format MEMBER format)
    Q_PROPERTY(QString contentType MEMBER contentType)
    Q_PROPERTY(QString resolution MEMBER resolution)
    Q_PROPERTY(QString language MEMBER language)
    Q_PROPERTY(QString rating MEMBER rating)
    Q_PROPERTY(QString packageType MEMBER packageType)
    Q_PROPERTY(QString contactInfo MEMBER contactInfo)

public:
    QString title{};
    QString aspectRatio{};
    QString frameRate{};
    QString audioConfig{};
    QString format{};
    QString contentType{};
    QString resolution{};
    QString language{};
    QString rating{}; // no producer fills it and no view shows it
    QString packageType{};
    QString contactInfo{}; // may hold line breaks
};

Q_DECLARE_METATYPE(StickerData)
