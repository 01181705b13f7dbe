#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// One drive tool as the setup sheet shows it.
struct DepRow
{
    struct Link
    {
        QString title;
        QUrl url;
        friend bool operator==(const Link &, const Link &) = default;
    };

    QString name;
    QString purpose;
    bool installed = false;
    std::optional<QString> command; // a terminal command that installs the tool
    std::optional<QString> note;    // advice, shown in amber
    std::optional<Link> link;       // a page to get the tool from

    friend bool operator==(const DepRow &, const DepRow &) = default;
};
