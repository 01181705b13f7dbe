#pragma once

#include "AssetRecord.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <vector>

// The asset records read back from a logged run's report, in report order, for the detail sheet's
// table: each one's label, detail and whether it passed. A skipped asset passed only in a quick
// run: a full run counted an asset it could not hash as failed, and the mark must say the same.
class ReportAssetModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The report's assets belong to a DeliveryDetail")
    Q_PROPERTY(int count READ count CONSTANT)

public:
    enum Role
    {
        LabelRole = Qt::UserRole + 1,
        DetailRole,
        PassedRole // ok, or skipped in a quick run
    };
    Q_ENUM(Role)

    ReportAssetModel(std::vector<corvella::AssetRecord> records, bool quickRun,
                     QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(m_records.size()); }
    const std::vector<corvella::AssetRecord> &records() const { return m_records; }

private:
    std::vector<corvella::AssetRecord> m_records;
    bool m_quickRun = false;
};
