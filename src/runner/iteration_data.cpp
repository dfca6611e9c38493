/*
 * Turns the bytes of a run's data file into rows, or into an error message with no rows. read()
 * loads a bounded number of bytes and hands them to parse(), which strips a byte order mark, looks
 * at the first non-blank character and sends the data to the JSON or the CSV reader. Both readers
 * fill IterationRow the same way: columns keep the file's order and values are looked up by name.
 * A failing reader sets the error and leaves rows empty, so callers can test the error alone.
 */
#include "runner/iteration_data.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QFileInfo>

namespace iteration_data {

namespace {

using json = nlohmann::ordered_json;

// RFC 4180: fields split by commas, quoted with '"' ("" inside for one), records ending in
// CRLF or LF; a blank line between records is no record.
IterationData parseCsv(const QString& text) {
    IterationData out;
    QList<QStringList> records;
    QStringList record;
    QString field;
    // `quoted` holds while the scan is between the quotes; `wasQuoted` stays set until the field
    // ends, which tells "" from nothing at all and catches text after the closing quote.
    bool quoted = false;
    bool wasQuoted = false;
    int line = 1;
    int recordLine = 1;
    const auto endRecord = [&] {
        record.append(field);
        field.clear();
        // A line with nothing on it arrives here as one empty field and is dropped. A line holding
        // just "" is kept, as the quotes make it a real empty value.
        const bool blank = record.size() == 1 && record.first().isEmpty() && !wasQuoted;
        if (!blank) records.append(record);
        record.clear();
        wasQuoted = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"') {
                // A doubled quote stands for one: "a""b" yields a"b. The second is stepped over,
                // or it would be taken for the closing quote.
                if (i + 1 < text.size() && text.at(i + 1) == u'"') {
                    field.append(u'"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                // Line breaks inside quotes belong to the value, yet they must count, or the line
                // numbers of later errors would fall behind.
                if (c == u'\n') ++line;
                field.append(c);
            }
            continue;
        }
        // A quote opens a quoted field at the field's start; in the middle, as in ab"c, it falls
        // through to the last branch and is plain text.
        if (c == u'"' && field.isEmpty() && !wasQuoted) {
            quoted = true;
            wasQuoted = true;
            // Remembers where the quote opened, since a missing closing quote is noticed at the
            // end of the text, perhaps many lines later.
            recordLine = line;
        } else if (c == u',') {
            record.append(field);
            field.clear();
            wasQuoted = false;
        } else if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            continue;
        } else if (c == u'\n') {
            endRecord();
            ++line;
        } else if (wasQuoted) {
            out.error = QStringLiteral("Line %1: text after a closing quote").arg(line);
            return out;
        } else {
            field.append(c);
        }
    }
    if (quoted) {
        out.error = QStringLiteral("Line %1: a quoted field is never closed").arg(recordLine);
        return out;
    }
    // Takes in a last record that has no line break after it. When the text ends in a line break
    // all three are empty and no extra record is made.
    if (!field.isEmpty() || !record.isEmpty() || wasQuoted) endRecord();
    if (records.isEmpty()) {
        out.error = QStringLiteral("The file is empty: a header row naming the columns is needed");
        return out;
    }
    const QStringList header = records.first();
    for (qsizetype r = 1; r < records.size(); ++r) {
        const QStringList& fields = records.at(r);
        // Too many fields is an error because the extra ones have no name; too few is accepted and
        // the rest become empty. Rows count the header as 1 and leave blank lines out, so a row
        // number can be smaller than the line number.
        if (fields.size() > header.size()) {
            out.error = QStringLiteral("Row %1 has %2 fields, the header row %3")
                            .arg(r + 1)
                            .arg(fields.size())
                            .arg(header.size());
            out.rows.clear();
            return out;
        }
        IterationRow row{.columns = header, .values = {}};
        for (qsizetype c = 0; c < header.size(); ++c) {
            // A column name that appears twice keeps its last value: header a,a with the row 1,2
            // gives a = 2.
            row.values.insert(header.at(c), c < fields.size() ? fields.at(c) : QString());
        }
        out.rows.append(row);
    }
    return out;
}

QString textOf(const json& value) {
    // Strings are taken without their JSON quotes and null becomes empty; other values keep their
    // JSON spelling, such as 1.5, true or {"a":1}.
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    if (value.is_null()) return {};
    return QString::fromStdString(value.dump());
}

IterationData parseJson(const QByteArray& bytes) {
    IterationData out;
    // The last argument turns exceptions off, so bad input comes back as a discarded value.
    const json doc = json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
    if (doc.is_discarded()) {
        out.error = QStringLiteral("The file is not valid JSON");
        return out;
    }
    if (!doc.is_array()) {
        out.error = QStringLiteral("The file must hold an array of objects, one per iteration");
        return out;
    }
    int index = 0;
    for (const json& item : doc) {
        ++index;
        if (!item.is_object()) {
            out.error = QStringLiteral("Item %1 of the array is not an object").arg(index);
            out.rows.clear();
            return out;
        }
        IterationRow row;
        // ordered_json iterates keys in the order they were parsed, which gives the columns their
        // order. Each object brings its own columns, so rows may differ.
        for (auto it = item.begin(); it != item.end(); ++it) {
            const QString key = QString::fromStdString(it.key());
            row.columns.append(key);
            row.values.insert(key, textOf(it.value()));
        }
        out.rows.append(row);
    }
    return out;
}

}  // namespace

IterationData parse(const QByteArray& bytes) {
    if (bytes.size() > kMaxBytes) {
        return IterationData{.rows = {}, .error = QStringLiteral("The file is larger than 100 MB")};
    }
    QByteArray data = bytes;
    // trimmed() does not remove a byte order mark, so left in place it would hide the opening
    // bracket from the test below.
    if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
    const QByteArray start = data.trimmed().left(1);
    // An object is sent to the JSON reader too, so that it is refused with the message about
    // needing an array and not read as CSV.
    if (start == "[" || start == "{") return parseJson(data);
    const QString text = QString::fromUtf8(data);
    // fromUtf8 puts U+FFFD where bytes do not decode. If the file itself holds that character (EF
    // BF BD), its presence proves nothing and the text is accepted.
    if (text.contains(QChar::ReplacementCharacter) && !data.contains("\xEF\xBF\xBD")) {
        return IterationData{.rows = {}, .error = QStringLiteral("The file is not UTF-8 text")};
    }
    return parseCsv(text);
}

IterationData read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return IterationData{
            .rows = {},
            .error =
                QStringLiteral("Cannot read the data file %1: %2").arg(path, file.errorString())};
    }
    // One byte more than the limit is enough for parse() to see that the file is too large,
    // without loading the rest of it.
    IterationData data = parse(file.read(kMaxBytes + 1));
    if (!data.error.isEmpty()) {
        data.error = QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), data.error);
    }
    return data;
}

}  // namespace iteration_data
