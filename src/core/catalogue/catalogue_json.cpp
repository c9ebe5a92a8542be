#include "catalogue_json.h"

#include "common/app_error.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace CatalogueJson
{
namespace
{

void appendEscaped(QString& out, const QString& s)
{
    out.append(QLatin1Char('"'));
    const QChar* p = s.constData();
    const qsizetype n = s.size();
    qsizetype plainFrom = 0;
    auto flush = [&](qsizetype upTo) {
        if (upTo > plainFrom)
            out.append(p + plainFrom, upTo - plainFrom);
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i].unicode();
        const char* esc = nullptr;
        bool hex = false;
        switch (c) {
        case u'"':
            esc = "\\\"";
            break;
        case u'\\':
            esc = "\\\\";
            break;
        case u'\b':
            esc = "\\b";
            break;
        case u'\f':
            esc = "\\f";
            break;
        case u'\n':
            esc = "\\n";
            break;
        case u'\r':
            esc = "\\r";
            break;
        case u'\t':
            esc = "\\t";
            break;
        default:
            if (c < 0x20) {
                hex = true;
            } else if (QChar::isHighSurrogate(c)) {
                // A well-formed pair passes through; a lone half is escaped
                // so the text stays valid UTF-8 once stored.
                if (i + 1 < n && QChar::isLowSurrogate(p[i + 1].unicode())) {
                    ++i;
                    continue;
                }
                hex = true;
            } else if (QChar::isLowSurrogate(c)) {
                hex = true;
            }
        }
        if (!esc && !hex)
            continue;
        flush(i);
        if (esc)
            out.append(QLatin1String(esc));
        else
            out.append(QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0')));
        plainFrom = i + 1;
    }
    flush(n);
    out.append(QLatin1Char('"'));
}

void appendInteger(QString& out, qint64 v)
{
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(QLatin1String(buf, r.ptr - buf));
}

template <typename V, typename F> QString writeObject(const OrderedMap<V>& map, qsizetype perEntry, F writeValue)
{
    QString out;
    out.reserve(2 + map.size() * perEntry);
    out.append(QLatin1Char('{'));
    bool first = true;
    for (const auto& e : map) {
        if (!first)
            out.append(QLatin1Char(','));
        first = false;
        appendEscaped(out, e.key());
        out.append(QLatin1Char(':'));
        writeValue(out, e.value());
    }
    out.append(QLatin1Char('}'));
    return out;
}

AppError shapeError(const QString& key, const QString& why)
{
    return AppError(QStringLiteral("Formato non valido per \"%1\": %2").arg(key, why));
}

// One SAX reader for the five shapes. It builds the result while parsing, so a
// 20,000-entry object never goes through a generic JSON tree.
enum class Shape { StringList, StringLists, Prices, Strings, Integers };

class Reader : public nlohmann::json_sax<nlohmann::json>
{
public:
    Reader(Shape shape, QString key)
        : m_shape(shape)
        , m_key(std::move(key))
    {
    }

    QStringList list;
    OrderedMap<QStringList> lists;
    OrderedMap<Price> prices;
    OrderedMap<QString> strings;
    OrderedMap<qint64> integers;
    QString error;

    bool null() override { return fail(QStringLiteral("null inatteso")); }
    bool boolean(bool) override { return fail(QStringLiteral("valore booleano inatteso")); }
    bool number_integer(number_integer_t v) override { return integer(qint64(v), double(v)); }
    bool number_unsigned(number_unsigned_t v) override
    {
        if (v > number_unsigned_t(std::numeric_limits<qint64>::max())) {
            if (m_shape == Shape::Prices && m_depth == 1)
                return price(double(v));
            return fail(QStringLiteral("intero fuori intervallo"));
        }
        return integer(qint64(v), double(v));
    }
    bool number_float(number_float_t v, const string_t&) override
    {
        if (m_shape == Shape::Prices && m_depth == 1)
            return price(v);
        return fail(QStringLiteral("numero non intero"));
    }
    bool string(string_t& s) override
    {
        const QString value = QString::fromUtf8(s.data(), qsizetype(s.size()));
        switch (m_shape) {
        case Shape::StringList:
            if (m_depth != 1)
                return fail(QStringLiteral("testo inatteso"));
            list.append(value);
            return true;
        case Shape::StringLists:
            if (m_depth != 2)
                return fail(QStringLiteral("testo inatteso"));
            m_current.append(value);
            return true;
        case Shape::Prices:
            if (m_depth != 1 || value != QLatin1String("null"))
                return fail(QStringLiteral("prezzo non numerico"));
            prices.insert(m_currentKey, std::nullopt);
            return true;
        case Shape::Strings:
            if (m_depth != 1)
                return fail(QStringLiteral("testo inatteso"));
            strings.insert(m_currentKey, value);
            return true;
        case Shape::Integers:
            return fail(QStringLiteral("testo al posto di un intero"));
        }
        return false;
    }
    bool binary(binary_t&) override { return fail(QStringLiteral("dato binario")); }
    bool start_object(std::size_t n) override
    {
        if (m_depth != 0 || m_shape == Shape::StringList)
            return fail(QStringLiteral("oggetto inatteso"));
        if (n != std::size_t(-1))
            reserve(qsizetype(n));
        ++m_depth;
        return true;
    }
    bool key(string_t& k) override
    {
        m_currentKey = QString::fromUtf8(k.data(), qsizetype(k.size()));
        return true;
    }
    bool end_object() override
    {
        --m_depth;
        return true;
    }
    bool start_array(std::size_t) override
    {
        if (m_depth == 0 && m_shape == Shape::StringList) {
            ++m_depth;
            return true;
        }
        if (m_depth == 1 && m_shape == Shape::StringLists) {
            ++m_depth;
            m_current.clear();
            return true;
        }
        return fail(QStringLiteral("elenco inatteso"));
    }
    bool end_array() override
    {
        if (m_depth == 2)
            lists.insert(m_currentKey, std::exchange(m_current, {}));
        --m_depth;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override
    {
        return fail(QString::fromUtf8(ex.what()));
    }

private:
    bool integer(qint64 v, double asDouble)
    {
        if (m_depth == 1 && m_shape == Shape::Integers) {
            integers.insert(m_currentKey, v);
            return true;
        }
        if (m_depth == 1 && m_shape == Shape::Prices)
            return price(asDouble);
        return fail(QStringLiteral("numero inatteso"));
    }
    bool price(double v)
    {
        prices.insert(m_currentKey, v);
        return true;
    }
    bool fail(const QString& why)
    {
        if (error.isEmpty())
            error = why;
        return false;
    }
    void reserve(qsizetype n)
    {
        switch (m_shape) {
        case Shape::StringLists:
            lists.reserve(n);
            break;
        case Shape::Prices:
            prices.reserve(n);
            break;
        case Shape::Strings:
            strings.reserve(n);
            break;
        case Shape::Integers:
            integers.reserve(n);
            break;
        case Shape::StringList:
            break;
        }
    }

    Shape m_shape;
    QString m_key;
    int m_depth = 0;
    QString m_currentKey;
    QStringList m_current;
};

template <typename T> T parse(Shape shape, T Reader::*result, const QString& key, const QString& text)
{
    Reader reader(shape, key);
    const QByteArray utf8 = text.toUtf8();
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(utf8.constBegin(), utf8.constEnd(), &reader);
    } catch (const std::exception& e) {
        throw shapeError(key, QString::fromUtf8(e.what()));
    }
    if (!ok)
        throw shapeError(key, reader.error.isEmpty() ? QStringLiteral("testo non leggibile") : reader.error);
    return std::move(reader.*result);
}

} // namespace

QString priceText(double price)
{
    char buf[64];
    const double a = std::fabs(price);
    const bool fixed = a == 0.0 || (a >= 1e-6 && a < 1e21);
    auto r
        = std::to_chars(buf, buf + sizeof buf, price, fixed ? std::chars_format::fixed : std::chars_format::scientific);
    QString s = QString::fromLatin1(buf, r.ptr - buf);
    if (!fixed) {
        // "1e+07" -> "1e+7": no leading zeros in the exponent.
        const qsizetype e = s.indexOf(QLatin1Char('e'));
        qsizetype digits = e + 2;
        while (digits < s.size() - 1 && s.at(digits) == QLatin1Char('0'))
            s.remove(digits, 1);
        return s;
    }
    if (!s.contains(QLatin1Char('.')))
        s.append(QLatin1String(".0"));
    return s;
}

QString writeStringList(const QStringList& list)
{
    QString out;
    out.reserve(2 + list.size() * 16);
    out.append(QLatin1Char('['));
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i)
            out.append(QLatin1Char(','));
        appendEscaped(out, list.at(i));
    }
    out.append(QLatin1Char(']'));
    return out;
}

QString writeStringLists(const OrderedMap<QStringList>& map)
{
    return writeObject(map, 64, [](QString& out, const QStringList& l) { out.append(writeStringList(l)); });
}

QString writePrices(const OrderedMap<Price>& map)
{
    return writeObject(map, 24, [](QString& out, const Price& p) {
        if (p && std::isfinite(*p))
            out.append(priceText(*p));
        else
            out.append(QLatin1String("\"null\""));
    });
}

QString writeStrings(const OrderedMap<QString>& map)
{
    return writeObject(map, 28, [](QString& out, const QString& s) { appendEscaped(out, s); });
}

QString writeIntegers(const OrderedMap<qint64>& map)
{
    return writeObject(map, 24, [](QString& out, qint64 v) { appendInteger(out, v); });
}

QStringList readStringList(const QString& key, const QString& text)
{
    return parse(Shape::StringList, &Reader::list, key, text);
}

OrderedMap<QStringList> readStringLists(const QString& key, const QString& text)
{
    return parse(Shape::StringLists, &Reader::lists, key, text);
}

OrderedMap<Price> readPrices(const QString& key, const QString& text)
{
    return parse(Shape::Prices, &Reader::prices, key, text);
}

OrderedMap<QString> readStrings(const QString& key, const QString& text)
{
    return parse(Shape::Strings, &Reader::strings, key, text);
}

OrderedMap<qint64> readIntegers(const QString& key, const QString& text)
{
    return parse(Shape::Integers, &Reader::integers, key, text);
}

} // namespace CatalogueJson
