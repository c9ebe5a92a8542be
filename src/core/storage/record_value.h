#pragma once

#include <QString>
#include <any>
#include <compare>
#include <typeindex>
#include <variant>

// A key of a box: an unsigned 32-bit integer or a text of at most 255 UTF-8
// bytes. Boxes list their entries integer keys first (ascending), then text
// keys (ascending).
class BoxKey
{
public:
    BoxKey(quint32 key)
        : m_key(key)
    {
    }
    BoxKey(QString key)
        : m_key(std::move(key))
    {
    }
    BoxKey(const char* key)
        : m_key(QString::fromUtf8(key))
    {
    }

    bool isInt() const { return std::holds_alternative<quint32>(m_key); }
    quint32 toInt() const { return std::get<quint32>(m_key); }
    QString toText() const { return std::get<QString>(m_key); }
    // For messages: the integer in decimal or the text in quotes.
    QString describe() const;

    bool operator==(const BoxKey& other) const { return m_key == other.m_key; }
    bool operator<(const BoxKey& other) const;

private:
    std::variant<quint32, QString> m_key;
};

// A record of a registered adapter, held with its C++ type.
struct RecordObject {
    int typeId = -1; // known after reading; writing looks the adapter up by type
    std::any value;
};

// A value in a box: null, integer, double, boolean, text or a record.
class RecordValue
{
public:
    RecordValue() = default;
    RecordValue(std::nullptr_t) { }
    RecordValue(qint64 v)
        : m_value(v)
    {
    }
    RecordValue(int v)
        : m_value(qint64(v))
    {
    }
    RecordValue(double v)
        : m_value(v)
    {
    }
    RecordValue(bool v)
        : m_value(v)
    {
    }
    RecordValue(QString v)
        : m_value(std::move(v))
    {
    }
    RecordValue(const char*) = delete; // would silently become a bool

    template <typename T> static RecordValue record(T value)
    {
        RecordValue v;
        v.m_value = RecordObject{-1, std::any(std::move(value))};
        return v;
    }
    static RecordValue fromObject(RecordObject object)
    {
        RecordValue v;
        v.m_value = std::move(object);
        return v;
    }
    // Null when the optional is empty.
    static RecordValue text(const std::optional<QString>& v) { return v ? RecordValue(*v) : RecordValue(); }
    template <typename T> static RecordValue optionalRecord(const std::optional<T>& v)
    {
        return v ? record(*v) : RecordValue();
    }

    bool isNull() const { return std::holds_alternative<std::monostate>(m_value); }
    bool isInt() const { return std::holds_alternative<qint64>(m_value); }
    bool isDouble() const { return std::holds_alternative<double>(m_value); }
    bool isBool() const { return std::holds_alternative<bool>(m_value); }
    bool isText() const { return std::holds_alternative<QString>(m_value); }
    bool isRecord() const { return std::holds_alternative<RecordObject>(m_value); }

    qint64 toInt() const { return std::get<qint64>(m_value); }
    double toDouble() const { return std::get<double>(m_value); }
    bool toBool() const { return std::get<bool>(m_value); }
    const QString& toText() const { return std::get<QString>(m_value); }
    const RecordObject& object() const { return std::get<RecordObject>(m_value); }

    // The record as T, or nullptr when this is not a record of type T.
    template <typename T> const T* recordAs() const
    {
        const auto* object = std::get_if<RecordObject>(&m_value);
        return object ? std::any_cast<T>(&object->value) : nullptr;
    }

    // Name of the kind held, for messages ("null", "text", "record 3", ...).
    QString kindName() const;

private:
    std::variant<std::monostate, qint64, double, bool, QString, RecordObject> m_value;
};
