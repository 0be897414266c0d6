#pragma once
// A label that shows one field of its data source's current row and sizes itself to the text.
#include "platform/db/DataSource.h"
#include <QLabel>
#include <QPointer>

class DataSource;

class DbText : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DbText)
public:
    explicit DbText(QWidget* parent = nullptr);
    void setDataSource(DataSource* source);
    void setDataField(const QString& fieldName);
    const QString& dataField() const { return m_fieldName; }

public slots:
    void refresh();

private:
    void connectQuery();
    QPointer<DataSource> m_source;
    QString m_fieldName;
    QMetaObject::Connection m_connections[6];
};
