/*
 * Converts between the values of a query's row and typed values or text. A field holds no value of
 * its own: reads and writes go to the Query under m_index, so they follow its current row. Writes
 * all pass through setValue, which setText calls once it has parsed the text.
 */
#include "platform/db/Field.h"

#include "platform/db/DbError.h"
#include "platform/db/NumberText.h"
#include "platform/db/Query.h"

Field::Field(Query* query, const QString& fieldName, FieldType type, int size)
    : QObject(query), m_query(query), m_fieldName(fieldName), m_type(type), m_size(size) {
    // The name is built once, so the query must be named beforehand: tbConfiguracao and Nome give
    // tbConfiguracaoNome.
    setObjectName(query->objectName() + fieldName);
}

int Field::displayWidth() const {
    switch (m_type) {
    case FieldType::String:
        return m_size > 0 ? m_size : 20;
    default:
        return 10;
    }
}

bool Field::isNull() const {
    return value().isNull();
}

QVariant Field::value() const {
    return m_query->currentValue(m_index);
}

QVariant Field::oldValue() const {
    return m_query->oldValue(m_index);
}

QString Field::asString() const {
    const QVariant v = value();
    if (v.isNull())
        return QString();
    if (m_type == FieldType::Float)
        return NumberText::general(v.toDouble());
    return v.toString();
}

double Field::asFloat() const {
    return value().toDouble();
}

qint64 Field::asInteger() const {
    return value().toLongLong();
}

void Field::setValue(const QVariant& value) {
    QVariant v = value;
    // Null skips the conversion, which would turn it into 0 or an empty string; other values take
    // the field's own type, whatever the caller passed.
    if (!v.isNull()) {
        switch (m_type) {
        case FieldType::Float:
            v = QVariant(v.toDouble());
            break;
        case FieldType::Integer:
            v = QVariant(v.toLongLong());
            break;
        case FieldType::String:
            v = QVariant(v.toString());
            break;
        }
    }
    m_query->setCurrentValue(m_index, v);
}

void Field::setText(const QString& text) {
    if (m_type != FieldType::Float) {
        setValue(text.isEmpty() ? QVariant() : QVariant(text));
        return;
    }
    bool empty = false;
    const auto number = NumberText::parse(text, &empty);
    // Blank text also yields no number, so it must be tested before the refusal below: it clears
    // the field to null instead of raising an error.
    if (empty) {
        setValue(QVariant());
        return;
    }
    if (!number)
        throw DbError(NumberText::invalidFloatMessage(text, m_fieldName));
    setValue(*number);
}

QString Field::displayText(const QVariant& value) const {
    if (value.isNull())
        return QString();
    if (m_type == FieldType::Float) {
        if (m_displayFormat.isEmpty())
            return NumberText::general(value.toDouble());
        return NumberText::formatted(value.toDouble(), m_displayFormat);
    }
    return value.toString();
}
