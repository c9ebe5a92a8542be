#pragma once

#include <QString>
#include <nlohmann/json.hpp>

// The JSON of a service answer. Where JSON was due, an empty body or a web
// page (the portal's maintenance or login page) fails with a text the owner
// can act on; broken JSON fails with the parser's own text.
nlohmann::ordered_json parseAnswerJson(const QString& text);

// Whether the text is a web page rather than data.
bool looksLikeWebPage(const QString& text);
