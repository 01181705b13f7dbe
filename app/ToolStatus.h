#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The drive tools' presence for the setup sheet: a list of {name, installed} in the order
// e2fsprogs, FUSE layer, ext2 mounter, read when made and again on refresh().
class ToolStatus : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList tools READ tools NOTIFY toolsChanged)
    Q_PROPERTY(bool allPresent READ allPresent NOTIFY toolsChanged)

public:
    explicit ToolStatus(QObject *parent = nullptr);

    QVariantList tools() const { return m_tools; }
    bool allPresent() const { return m_allPresent; }
    Q_INVOKABLE void refresh();

signals:
    void toolsChanged();

private:
    QVariantList m_tools;
    bool m_allPresent = false;
};
