#pragma once

#include "record_value.h"

#include <QByteArray>
#include <QByteArrayView>
#include <map>
#include <memory>
#include <typeindex>
#include <unordered_map>

class RecordAdapterBase;

// The adapters known to a record store, by type id (0 to 223; a record is
// written under the value type byte 32 + id) and by C++ type.
class AdapterRegistry
{
public:
    static constexpr int MaxTypeId = 223;

    // Throws AppError when the id or the C++ type is taken, or the id is out of range.
    void add(std::shared_ptr<const RecordAdapterBase> adapter);
    const RecordAdapterBase* byTypeId(int typeId) const;
    const RecordAdapterBase* byType(std::type_index type) const;
    bool isEmpty() const { return m_byId.empty(); }

private:
    std::map<int, std::shared_ptr<const RecordAdapterBase>> m_byId;
    std::unordered_map<std::type_index, const RecordAdapterBase*> m_byType;
};

// Writes values in the box encoding: a type byte, then its payload
// (little-endian integers; an integer as an 8-byte double; text as a 4-byte
// byte count and UTF-8; a record as its adapter's layout).
class RecordWriter
{
public:
    explicit RecordWriter(const AdapterRegistry& registry)
        : m_registry(registry)
    {
    }

    void writeByte(quint8 byte) { m_bytes.append(char(byte)); }
    void writeValue(const RecordValue& value);
    // One (field number, value) pair of an adapter's layout.
    void writeField(quint8 number, const RecordValue& value)
    {
        writeByte(number);
        writeValue(value);
    }

    const QByteArray& bytes() const { return m_bytes; }

private:
    void writeUint32(quint32 v);
    void writeDouble(double v);

    const AdapterRegistry& m_registry;
    QByteArray m_bytes;
};

// Reads values written by RecordWriter. Every read is bounds-checked; a
// malformed value throws AppError.
class RecordReader
{
public:
    RecordReader(const AdapterRegistry& registry, QByteArrayView data)
        : m_registry(registry)
        , m_data(data)
    {
    }

    quint8 readByte();
    RecordValue readValue();
    // An adapter's layout: the field count, then that many (number, value)
    // pairs. A number given twice keeps its last value.
    std::map<int, RecordValue> readFields();

    bool atEnd() const { return m_pos >= m_data.size(); }

private:
    QByteArrayView take(qsizetype n);

    const AdapterRegistry& m_registry;
    QByteArrayView m_data;
    qsizetype m_pos = 0;
    int m_depth = 0;
};

// Reads and writes one record type. Implement RecordAdapter<T> below.
class RecordAdapterBase
{
public:
    virtual ~RecordAdapterBase() = default;
    virtual int typeId() const = 0;
    virtual std::type_index valueType() const = 0;
    virtual QString typeName() const = 0;
    virtual void writeAny(RecordWriter& writer, const std::any& value) const = 0;
    virtual std::any readAny(RecordReader& reader) const = 0;
};

template <typename T> class RecordAdapter : public RecordAdapterBase
{
public:
    std::type_index valueType() const final { return typeid(T); }
    void writeAny(RecordWriter& writer, const std::any& value) const final
    {
        write(writer, std::any_cast<const T&>(value));
    }
    std::any readAny(RecordReader& reader) const final { return std::any(read(reader)); }

    virtual void write(RecordWriter& writer, const T& value) const = 0;
    virtual T read(RecordReader& reader) const = 0;
};

// Field rules for adapters that read a field map (see RecordReader::readFields):
// a required field that is absent, null or of another kind throws AppError;
// an optional one may be absent or null but not of another kind.
namespace RecordFields
{
QString requiredText(const std::map<int, RecordValue>& fields, int number, const char* record, const char* field);
std::optional<QString> optionalText(
    const std::map<int, RecordValue>& fields, int number, const char* record, const char* field);
// The field's record of type T; nullptr when absent or null, throws on another kind.
const RecordValue* recordField(const std::map<int, RecordValue>& fields, int number, std::type_index type,
    bool required, const char* record, const char* field);

template <typename T>
T requiredRecord(const std::map<int, RecordValue>& fields, int number, const char* record, const char* field)
{
    return *recordField(fields, number, typeid(T), true, record, field)->recordAs<T>();
}

template <typename T>
std::optional<T> optionalRecord(
    const std::map<int, RecordValue>& fields, int number, const char* record, const char* field)
{
    if (const RecordValue* v = recordField(fields, number, typeid(T), false, record, field))
        return *v->recordAs<T>();
    return std::nullopt;
}
} // namespace RecordFields
