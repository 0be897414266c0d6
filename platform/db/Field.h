#pragma once
// A typed field of a Query, bound by name to a column of the query's result.
//
// Ownership: owned by its Query (a QObject child), named after the query and the field
// ("myqryFCPncm"). Reads and writes go to the query's current row, or to its edit buffer while
// the query edits or inserts.
// Errors: setText() throws DbError with the data layer's conversion message.
#include "platform/db/FieldType.h"

#include <QObject>
#include <QString>
#include <QVariant>

class Query;

class Field : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Field)
public:
    Field(Query* query, const QString& fieldName, FieldType type, int size);

    const QString& fieldName() const { return m_fieldName; }
    FieldType type() const { return m_type; }
    int size() const { return m_size; }
    // The field's position among its query's fields, fixed when the query adds it: the column of
    // the query's records that holds its values (not the position of a column in the result).
    int index() const { return m_index; }
    // The query that owns the field.
    Query* query() const { return m_query; }

    // "##0.00#" or empty (the general number format).
    void setDisplayFormat(const QString& format) { m_displayFormat = format; }
    const QString& displayFormat() const { return m_displayFormat; }
    // Width in characters the grid gives a column of this field by default.
    int displayWidth() const;

    bool isNull() const;
    QVariant value() const;
    QString asString() const; // empty for null
    double asFloat() const;   // 0 for null
    qint64 asInteger() const; // 0 for null
    void setValue(const QVariant& value);
    // Text as the user typed it: a Float field reads it with the Brazilian reading of numbers;
    // empty text makes the field null.
    void setText(const QString& text);

    // The text shown for a value of this field.
    QString displayText(const QVariant& value) const;
    QString displayText() const { return displayText(value()); }

    // The value the current row had when it was read from the database (for :Old_ parameters).
    QVariant oldValue() const;

    Qt::Alignment alignment() const { return m_type == FieldType::String ? Qt::AlignLeft : Qt::AlignRight; }

private:
    friend class Query;
    Query* m_query = nullptr;
    QString m_fieldName;
    FieldType m_type;
    int m_size;
    int m_index = -1;
    QString m_displayFormat;
};
