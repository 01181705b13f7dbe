#pragma once

#include "AssetRecord.h"

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <vector>

// The records of one validation run, in arrival order, for the asset manifest's list view. Rows are
// appended one at a time as the engine reports them, so the view adds a row without rebuilding.
class AssetListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The asset list belongs to a ValidateViewModel")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(qint64 totalSize READ totalSize NOTIFY countChanged)

public:
    enum Role
    {
        LabelRole = Qt::UserRole + 1,
        StatusRole, // the stored word: "ok", "missing", ...
        GoodRole,   // did not fail its run; in the tab's full runs a skipped asset fails
        HasSizeRole,
        SizeRole, // bytes; 0 without a size
        DetailRole,
        SymbolNameRole, // the kind symbol guessed from the label
        IconHexRole,    // fixed colour of the kind symbol, "" for the secondary text colour
        IdRole          // the record's identifier text
    };
    Q_ENUM(Role)

    explicit AssetListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void append(const corvella::AssetRecord &record);
    void clear();

    int count() const { return static_cast<int>(m_records.size()); }
    // Sum of the sizes of the records that carry one.
    qint64 totalSize() const { return m_totalSize; }
    const std::vector<corvella::AssetRecord> &records() const { return m_records; }

    // What kind of file a label names, from its lower-cased text: "film" for picture MXF,
    // "waveform" for sound MXF, "doc.fill" for other MXF, "doc.richtext" / "doc.text" for
    // playlists / other XML, "doc" for the rest.
    static QString symbolNameFor(const QString &label);
    // "e8a020" for picture MXF, "4a9eff" for audio MXF, "" for everything else.
    static QString iconHexFor(const QString &label);

signals:
    void countChanged();

private:
    std::vector<corvella::AssetRecord> m_records;
    qint64 m_totalSize = 0;
};
