#pragma once

// Shared by the harnesses. A failed check prints both sides and aborts, so
// libFuzzer keeps the input as a crash and the run fails.

#include "common/app_error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <utility>

namespace Fuzz
{
[[noreturn]] inline void fail(const char* check, const QString& left, const QString& right)
{
    std::fprintf(
        stderr, "fuzz check failed: %s\n  left:  %s\n  right: %s\n", check, qPrintable(left), qPrintable(right));
    std::abort();
}

inline QString show(const QString& s)
{
    return s;
}
inline QString show(const QByteArray& b)
{
    return QString::fromLatin1(b.toHex(' '));
}
inline QString show(const nlohmann::ordered_json& j)
{
    return QString::fromStdString(j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}
template <typename T> QString show(const T&)
{
    return QStringLiteral("(value)");
}

// Parsers log their refusals; thousands of lines a second would only slow the
// run. A fatal message still aborts.
inline void quietQt()
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "qFatal: %s\n", qPrintable(message));
            std::abort();
        }
    });
}

// The input up to the first line feed and what follows it.
inline std::pair<QByteArray, QByteArray> splitFirstLine(const uint8_t* data, size_t size)
{
    const QByteArray all(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype nl = all.indexOf('\n');
    if (nl < 0)
        return {all, QByteArray()};
    return {all.left(nl), all.mid(nl + 1)};
}

// nlohmann's parser over the input, or a discarded value when it is no JSON.
inline nlohmann::ordered_json parseJson(const uint8_t* data, size_t size)
{
    return nlohmann::ordered_json::parse(data, data + size, nullptr, false);
}
} // namespace Fuzz

#define FUZZ_CHECK(cond)                                                                                               \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            ::Fuzz::fail(#cond, QString(), QString());                                                                 \
    } while (0)

#define FUZZ_EQUAL(a, b)                                                                                               \
    do {                                                                                                               \
        const auto& fuzzLeft = (a);                                                                                    \
        const auto& fuzzRight = (b);                                                                                   \
        if (!(fuzzLeft == fuzzRight))                                                                                  \
            ::Fuzz::fail(#a " == " #b, ::Fuzz::show(fuzzLeft), ::Fuzz::show(fuzzRight));                               \
    } while (0)
