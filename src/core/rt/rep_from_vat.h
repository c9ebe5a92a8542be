#pragma once

#include <QString>
#include <optional>

// The RT printer's department for an item's VAT code ("22%" -> 1, "N2 ..." -> 6);
// unknown codes and items without a code go to department 1.
int repFromVat(const std::optional<QString>& vatCode);
