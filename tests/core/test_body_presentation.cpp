/*
 * Pins down how a body's content type, its bytes and the Pretty setting decide the first view, the
 * fallback and whether Pretty is offered. The table in choice_data feeds choice, which passes each
 * row to choose and compares those three results. Text without a content type goes through
 * chooseForText. The JSON samples lie on either side of the line length that hasLongLine reports
 * as long, and with the setting on, the longer one opens in Pretty.
 */
#include "text/body_presentation.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using body_presentation::Choice;
using body_presentation::View;

// Lets Choice travel as a column of the test table.
Q_DECLARE_METATYPE(Choice)

namespace {

const QByteArray kPng = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
// Eight bytes, so far from a long line; kLongJson comes to 1 + 1199 + 1 = 1201 bytes without a
// break.
const QByteArray kShortJson = R"({"a": 1})";
// One line longer than a thousand bytes.
const QByteArray kLongJson = "[" + QByteArray(600, '1').replace('1', "1,").chopped(1) + "]";

}  // namespace

// Which view a body gets first, from its type, its bytes and the user's Pretty default.
class TestBodyPresentation final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void choice_data() {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("prettyByDefault");
        QTest::addColumn<Choice>("expected");
        const Choice text{.view = View::text, .fallback = View::text};
        const Choice json{.view = View::text, .fallback = View::text, .prettyOffered = true};
        const Choice pretty{.view = View::pretty, .fallback = View::pretty, .prettyOffered = true};
        const Choice bytes{.view = View::binary, .fallback = View::binary};
        // Streams each value in its column's exact type, since QTest checks the types of a row at
        // run time.
        const auto row = [](const char* name, const char* type, const QByteArray& body,
                            bool prettyByDefault, Choice expected) {
            QTest::newRow(name) << QByteArray(type) << body << prettyByDefault << expected;
        };
        row("plain text", "text/plain", "hello", true, text);
        row("short JSON as received", "application/json", kShortJson, true, json);
        row("long JSON pretty", "application/json", kLongJson, true, pretty);
        row("long JSON, Pretty off by default", "application/json", kLongJson, false, json);
        row("JSON under a text type", "text/plain", kLongJson, true, pretty);
        row("JSON without a type", "", kShortJson, true, json);
        row("PNG", "image/png", kPng, true, {.view = View::picture, .fallback = View::binary});
        row("SVG: drawn, else XML text", "image/svg+xml", "<svg xmlns='x'/>", true,
            {.view = View::picture, .fallback = View::text});
        row("octet stream", "application/octet-stream", "abc", true, bytes);
        // The length is given because the literal alone would end at the NUL.
        row("NUL in a text type", "text/plain", QByteArray("a\0b", 3), true, bytes);
        // c3 opens a two-byte sequence, and the 28 after it cannot continue one.
        row("invalid UTF-8 without a type", "", "a\xc3\x28 b", true, bytes);
        row("type in capitals with parameters", "Image/PNG; q=1", kPng, true,
            {.view = View::picture, .fallback = View::binary});
    }
    void choice() {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(bool, prettyByDefault);
        QFETCH(Choice, expected);
        const Choice got = body_presentation::choose(contentType, body, body, prettyByDefault);
        QCOMPARE(int(got.view), int(expected.view));
        QCOMPARE(int(got.fallback), int(expected.fallback));
        QCOMPARE(got.prettyOffered, expected.prettyOffered);
    }

    // A failed exchange's message has no bytes of its own: it is text, whatever it holds.
    void textOnly() {
        QCOMPARE(body_presentation::chooseForText("Error: timed out", true).view, View::text);
        QCOMPARE(body_presentation::chooseForText(kLongJson, true).view, View::pretty);
        QCOMPARE(body_presentation::chooseForText(kLongJson, false).view, View::text);
    }

    // A thousand bytes still pass and the next one makes the line long. The 999 + 1 + 999 bytes of
    // the third case are not long, because the break starts the count again.
    void longLines() {
        QVERIFY(!body_presentation::hasLongLine(QByteArray(1000, 'x')));
        QVERIFY(body_presentation::hasLongLine(QByteArray(1001, 'x')));
        QVERIFY(
            !body_presentation::hasLongLine(QByteArray(999, 'x') + '\n' + QByteArray(999, 'y')));
        // Only the first MiB is looked at.
        QVERIFY(!body_presentation::hasLongLine(QByteArray(1 << 20, '\n') + QByteArray(5000, 'x')));
    }
};

QTEST_GUILESS_MAIN(TestBodyPresentation)
#include "test_body_presentation.moc"
