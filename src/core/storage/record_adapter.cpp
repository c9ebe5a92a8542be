/*
 * Turns typed values into the byte encoding of the boxes and back. The writer finds a record's
 * adapter by its C++ type, the reader by the id taken from the type byte. Both pass themselves on
 * to the adapter, so nested records go through the same writer or reader, and an adapter must be
 * registered before its records can be written or read. RecordFields checks the field map that
 * readFields() gives an adapter.
 */
#include "record_adapter.h"

#include "common/app_error.h"

#include <QtEndian>
#include <bit>
#include <cmath>

namespace
{
// Value type bytes of the box encoding.
enum ValueType : quint8 {
    // These numbers are stored in the files, so changing one makes existing data unreadable. A
    // record takes 32 plus its adapter's id; 32 + 223 = 255 is the highest that fits the byte.
    NullType = 0,
    IntType = 1,
    DoubleType = 2,
    BoolType = 3,
    TextType = 4,
    FirstRecordType = 32,
};
// Nested records deeper than this are taken for a damaged file.
constexpr int MaxDepth = 32;
// Integers travel as doubles: only those a double holds exactly are accepted.
constexpr qint64 MaxExactInteger = qint64(1) << 53;

[[noreturn]] void malformed(const QString& what)
{
    throw AppError(QStringLiteral("Valore non leggibile: ") + what);
}
} // namespace

// All checks run before either map is touched, so a refused adapter leaves the registry as it was.
void AdapterRegistry::add(std::shared_ptr<const RecordAdapterBase> adapter)
{
    const int id = adapter->typeId();
    if (id < 0 || id > MaxTypeId)
        throw AppError(QStringLiteral("Identificativo di tipo non valido: %1").arg(id));
    if (m_byId.count(id))
        throw AppError(QStringLiteral("Identificativo di tipo già registrato: %1").arg(id));
    if (m_byType.count(adapter->valueType()))
        throw AppError(QStringLiteral("Tipo di record già registrato: ") + adapter->typeName());
    // This bare pointer leads to the adapter that m_byId owns; it is taken first because the move
    // below empties the shared pointer.
    m_byType.emplace(adapter->valueType(), adapter.get());
    m_byId.emplace(id, std::move(adapter));
}

const RecordAdapterBase* AdapterRegistry::byTypeId(int typeId) const
{
    auto it = m_byId.find(typeId);
    return it == m_byId.end() ? nullptr : it->second.get();
}

const RecordAdapterBase* AdapterRegistry::byType(std::type_index type) const
{
    auto it = m_byType.find(type);
    return it == m_byType.end() ? nullptr : it->second;
}

void RecordWriter::writeUint32(quint32 v)
{
    char buf[4];
    qToLittleEndian(v, buf);
    m_bytes.append(buf, 4);
}

// The bit pattern is stored as a 64-bit integer to fix its byte order: 1.0 is 0x3FF0000000000000,
// so its last two bytes are F0 3F.
void RecordWriter::writeDouble(double v)
{
    char buf[8];
    qToLittleEndian(std::bit_cast<quint64>(v), buf);
    m_bytes.append(buf, 8);
}

void RecordWriter::writeValue(const RecordValue& value)
{
    if (value.isNull()) {
        writeByte(NullType);
    } else if (value.isInt()) {
        const qint64 n = value.toInt();
        // 2^53 itself passes. 2^53 + 1 has no double of its own and would come back as 2^53, so it
        // is refused instead of silently changed.
        if (n > MaxExactInteger || n < -MaxExactInteger)
            throw AppError(QStringLiteral("Intero troppo grande per l'archivio: %1").arg(n));
        writeByte(IntType);
        writeDouble(double(n));
    } else if (value.isDouble()) {
        writeByte(DoubleType);
        writeDouble(value.toDouble());
    } else if (value.isBool()) {
        writeByte(BoolType);
        writeByte(value.toBool() ? 1 : 0);
    } else if (value.isText()) {
        const QByteArray utf8 = value.toText().toUtf8();
        writeByte(TextType);
        writeUint32(quint32(utf8.size()));
        m_bytes.append(utf8);
    } else {
        const RecordObject& object = value.object();
        const RecordAdapterBase* adapter = m_registry.byType(object.value.type());
        if (!adapter)
            throw AppError(QStringLiteral("Nessun adattatore registrato per il tipo ")
                + QString::fromLatin1(object.value.type().name()));
        writeByte(quint8(FirstRecordType + adapter->typeId()));
        adapter->writeAny(*this, object.value);
    }
}

QByteArrayView RecordReader::take(qsizetype n)
{
    // Comparing with the bytes left, instead of adding n to m_pos, cannot overflow on a huge
    // damaged length. With 10 bytes and m_pos at 8, n = 4 exceeds the 2 left and throws before
    // m_pos moves.
    if (n < 0 || n > m_data.size() - m_pos)
        malformed(QStringLiteral("dati troncati"));
    const QByteArrayView part = m_data.sliced(m_pos, n);
    m_pos += n;
    return part;
}

quint8 RecordReader::readByte()
{
    return quint8(take(1)[0]);
}

RecordValue RecordReader::readValue()
{
    const quint8 type = readByte();
    switch (type) {
    case NullType:
        return {};
    case IntType:
    case DoubleType: {
        const double d = std::bit_cast<double>(qFromLittleEndian<quint64>(take(8).data()));
        if (type == DoubleType)
            return RecordValue(d);
        // Casting NaN, an infinity or an out-of-range double to qint64 is undefined, so these are
        // refused first, as are fractions such as 2.5.
        if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > double(MaxExactInteger))
            malformed(QStringLiteral("intero non valido"));
        return RecordValue(qint64(d));
    }
    case BoolType: {
        const quint8 b = readByte();
        if (b > 1)
            malformed(QStringLiteral("booleano non valido"));
        return RecordValue(b == 1);
    }
    case TextType: {
        const quint32 size = qFromLittleEndian<quint32>(take(4).data());
        return RecordValue(QString::fromUtf8(take(qsizetype(size))));
    }
    default:
        break;
    }
    // Bytes 5 to 31 belong to no type. From 32 on the rest is the id: byte 40 gives record type 8.
    if (type < FirstRecordType)
        malformed(QStringLiteral("tipo di valore %1 non supportato").arg(type));
    const int typeId = type - FirstRecordType;
    const RecordAdapterBase* adapter = m_registry.byTypeId(typeId);
    if (!adapter)
        malformed(QStringLiteral("nessun adattatore per il tipo di record %1").arg(typeId));
    // Up to 32 records may enclose one another; the 33rd throws, so that damaged data cannot drive
    // the recursion until the stack runs out.
    if (m_depth >= MaxDepth)
        malformed(QStringLiteral("record annidati troppo in profondità"));
    ++m_depth;
    RecordObject object{typeId, adapter->readAny(*this)};
    --m_depth;
    return RecordValue::fromObject(std::move(object));
}

// The count is one byte, so a layout has at most 255 fields. Numbers the adapter does not use are
// decoded too, since a value's length is only known by reading it.
std::map<int, RecordValue> RecordReader::readFields()
{
    std::map<int, RecordValue> fields;
    const int count = readByte();
    for (int i = 0; i < count; ++i) {
        const int number = readByte();
        fields[number] = readValue();
    }
    return fields;
}

namespace RecordFields
{
namespace
{
// Treats a stored null like a missing field. The pointer leads into the map and is valid only
// while that entry exists.
const RecordValue* present(const std::map<int, RecordValue>& fields, int number)
{
    auto it = fields.find(number);
    return it == fields.end() || it->second.isNull() ? nullptr : &it->second;
}

[[noreturn]] void fieldError(const char* record, const char* field, const QString& problem)
{
    throw AppError(QStringLiteral("Record %1 non leggibile: il campo \"%2\" %3")
                       .arg(QLatin1String(record), QLatin1String(field), problem));
}
} // namespace

std::optional<QString> optionalText(
    const std::map<int, RecordValue>& fields, int number, const char* record, const char* field)
{
    const RecordValue* v = present(fields, number);
    if (!v)
        return std::nullopt;
    if (!v->isText())
        fieldError(record, field, QStringLiteral("contiene %1 invece di un testo").arg(v->kindName()));
    return v->toText();
}

QString requiredText(const std::map<int, RecordValue>& fields, int number, const char* record, const char* field)
{
    auto text = optionalText(fields, number, record, field);
    if (!text)
        fieldError(record, field, QStringLiteral("è obbligatorio e manca"));
    return *text;
}

// Comparing the C++ type here lets requiredRecord() and optionalRecord() dereference recordAs()
// unchecked; with required set, nullptr is never returned.
const RecordValue* recordField(const std::map<int, RecordValue>& fields, int number, std::type_index type,
    bool required, const char* record, const char* field)
{
    const RecordValue* v = present(fields, number);
    if (!v) {
        if (required)
            fieldError(record, field, QStringLiteral("è obbligatorio e manca"));
        return nullptr;
    }
    if (!v->isRecord() || std::type_index(v->object().value.type()) != type)
        fieldError(record, field, QStringLiteral("contiene %1 invece del record atteso").arg(v->kindName()));
    return v;
}
} // namespace RecordFields
