#pragma once

#include <QString>

namespace rasterra {

/// The letter a caption marks with "&" ("Add &Folder" gives "F"), upper
/// case; empty when it marks none ("&&" is a literal ampersand).
inline QString MnemonicLetter(const QString& caption) {
  for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != QLatin1Char('&')) continue;
    if (caption[i + 1] == QLatin1Char('&')) {
      ++i;
      continue;
    }
    return caption[i + 1].toUpper();
  }
  return {};
}

}  // namespace rasterra
