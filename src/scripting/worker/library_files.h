#pragma once

#include <QString>

// The JavaScript libraries scripts may require(), read from the distribution's packages
// and from nowhere else: every path is resolved inside /usr/share/nodejs or
// /usr/share/javascript and refused when it leads out of them.
namespace library_files {

// The file a bare name or relative path names, seen from `dir` (empty: the top level,
// where only packaged names are looked up); empty when there is none or it lies outside.
[[nodiscard]] QString resolve(const QString& dir, const QString& name);
// Its text, or a null string when it is outside the packages or unreadable.
[[nodiscard]] QString read(const QString& file);
// The main file of lodash, moment, uuid or ajv; empty when its package is missing.
[[nodiscard]] QString libraryFile(const QString& name);
// Where libjs-cryptojs keeps its components; empty when it is not installed.
[[nodiscard]] QString cryptoJsDir();

}  // namespace library_files
