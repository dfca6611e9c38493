/*
 * Checks that request, sidebar and history records survive being written as JSON and read back,
 * that wrong input fails with a message naming the place, and that copyWith changes only what it
 * is given. Most tests turn a record into text with toJson and dump, then go back through parse
 * and fromJson, so they exercise real stored bytes and not just Json values in memory.
 * Table-driven tests take their rows from the slot of the same name ending in _data. The time zone
 * and the password protector are set up once in initTestCase, and the record and timestamp tests
 * rely on both.
 */
#include "models/history_item.h"
#include "models/identifiers.h"
#include "models/json_linear_parse.h"
#include "models/json_read_error.h"
#include "models/request_model.h"
#include "models/request_tab.h"
#include "models/sidebar_item.h"
#include "services/password_protector.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <ctime>
#include <functional>
#include <memory>

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

// Lets a SidebarItem be a column of the sidebarReads table, whose cells pass through Qt's
// meta-type system. It has to stand at global scope, ahead of the first use.
Q_DECLARE_METATYPE(SidebarItem)

namespace {

// Local time for these tests is UTC+05:30 with no daylight saving, so a reader that
// mixes up local time and UTC is off by a visible five and a half hours.
constexpr int kLocalOffsetSeconds = 19800;

// The fixed-offset zone makes the result independent of TZ. QTime stops at milliseconds, so the
// remaining microseconds are added after scaling: 14:07:09.123 with us = 456 is the instant
// 08:37:09.123456 UTC.
qint64 localUsecs(int y, int mo, int d, int h, int mi, int s, int ms, int us = 0) {
    const QDateTime dt(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone(kLocalOffsetSeconds));
    return dt.toMSecsSinceEpoch() * 1000 + us;
}

// ordered_json keeps members in the order of the text, which the order checks below depend on.
// Malformed text throws the library's own parse error, not a JsonReadError, so a typing slip in a
// test's JSON is not mistaken for a refused record.
Json parse(const QByteArray& text) {
    return Json::parse(text.toStdString());
}

// Gives the compact form, with no spaces or line breaks and with non-ASCII characters left as
// UTF-8. Expected texts have to be written the same way to match.
QByteArray dump(const Json& json) {
    return QByteArray::fromStdString(json.dump());
}

// The message of the JsonReadError that `read` throws; empty when it does not throw.
QString readError(const std::function<void()>& read) {
    // Only JsonReadError is turned into text; another exception type passes through to the test
    // runner. Since a read that succeeds gives an empty string, comparing with a non-empty message
    // also fails when nothing was thrown.
    try {
        read();
    } catch (const JsonReadError& e) {
        return e.message();
    }
    return {};
}

// Sets ten fields, each to something other than its default, so toJson writes exactly ten keys for
// it. Two tests count on that number: one skips the first ten keys and another expects twelve in
// all. The body kind, form fields, parts and switched-off rows stay at their defaults.
RequestModel fullRequest() {
    return RequestModel{
        .name = u"Create user"_s,
        .url = u"api.local/users"_s,
        .method = u"POST"_s,
        // Not alphabetical on purpose: order must survive the round trip.
        .headers = OrderedMap{{u"X-Trace"_s, u"1"_s}, {u"Accept"_s, u"application/json"_s}},
        .params = OrderedMap{{u"z"_s, u"last"_s}, {u"a"_s, u"ä ✓"_s}},
        .body = u"{\"name\": \"Zoë\"}"_s,
        .bodyContentType = u"text/plain"_s,
        .authType = u"Basic Auth"_s,
        .authUsername = u"zoe"_s,
        .authPassword = u"p@ss wörd"_s,
    };
}

}  // namespace

// Qt Test runs the private slots as tests in the order they are declared, except that initTestCase
// goes first wherever it stands and the _data slots only fill tables.
class TestRecords final : public QObject {
    Q_OBJECT

private:
    // Declared before _sealer so that it is destroyed after it: the directory is removed only once
    // the protector that was given its path is gone.
    QTemporaryDir _keyDir;
    // A pointer because it can be built only after initTestCase has checked the directory. The
    // same protector is handed to toJson and fromJson throughout, so a password is read back by
    // the object that wrote it.
    std::unique_ptr<PasswordProtector> _sealer;

private Q_SLOTS:

    // The stored texts are read in time linear in an object's members, into exactly the
    // document the library's own parser makes: order, repeated keys, nesting, every scalar.
    void linearParseMatchesTheLibrary_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("nested") << QByteArray(
            R"({"b":1,"a":[true,null,-2,3.5,"x",{"k":[]}],"c":{"z":{},"y":[[1],[2]]}})");
        // The later value goes into the earlier slot, so the expected dump is
        // {"a":3,"b":2,"c":{"x":{"y":2}}}. The inner object repeats a key too, with a value of
        // another kind, to show that the rule holds below the root.
        QTest::newRow("repeated key: first place, last value")
            << QByteArray(R"({"a":1,"b":2,"a":3,"c":{"x":1,"x":{"y":2}}})");
        QTest::newRow("scalar root") << QByteArray(R"("text")");
        // The raw literal leaves the backslashes in place, so the parser itself has to decode
        // them. The value is a surrogate pair that must join into one character outside the basic
        // plane.
        QTest::newRow("unicode and escapes") << QByteArray(R"({"\u00e9\n":"\ud83d\ude00"})");
        // The largest unsigned and the lowest signed 64-bit integers, which would lose digits if
        // read as doubles, next to a double close to the top of its range.
        QTest::newRow("big numbers")
            << QByteArray(R"([18446744073709551615,-9223372036854775808,1e308])");
    }
    void linearParseMatchesTheLibrary() {
        QFETCH(QByteArray, text);
        const auto ours = json_linear_parse::parse(text.constBegin(), text.constEnd());
        QVERIFY(ours);
        // Dumps are compared rather than values because the library treats 1 and 1.0 as equal,
        // while their texts differ. Text equality therefore also pins the number kind and the
        // member order.
        QCOMPARE(QByteArray::fromStdString(ours->dump()),
                 QByteArray::fromStdString(Json::parse(text.constBegin(), text.constEnd()).dump()));
    }
    void linearParseRefusesWhatIsNotJson() {
        // Four ways to be invalid: an unclosed object, a trailing comma, no text at all, and extra
        // text after a complete value. The last shows that the parser has to consume the whole
        // range, not just find a value at its start.
        for (const QByteArray& text :
             {QByteArray("{"), QByteArray("[1,]"), QByteArray(""), QByteArray("{\"a\":1}x")})
            QVERIFY2(!json_linear_parse::parse(text.constBegin(), text.constEnd()),
                     text.constData());
        // An object of 50,000 members, each a repeated one but the first, reads as one.
        QByteArray many = "{";
        // Builds {"k":0,"k":1,...,"k":49999}. Only the first member goes without a leading comma.
        // As the last value wins, the result is a single member holding 49999.
        for (int i = 0; i < 50000; ++i) many += (i ? ",\"k\":" : "\"k\":") + QByteArray::number(i);
        many += "}";
        const auto one = json_linear_parse::parse(many.constBegin(), many.constEnd());
        QVERIFY(one);
        QCOMPARE(one->dump(), std::string(R"({"k":49999})"));
    }
    void initTestCase() {
        // In the POSIX form of TZ the sign counts westwards, so IST-5:30 means five and a half
        // hours ahead of UTC, the 19800 seconds of kLocalOffsetSeconds.
        qputenv("TZ", "IST-5:30");
        // Proves that the setting took effect before anything relies on it. When a check in
        // initTestCase fails, Qt Test runs none of the test functions, so a wrong zone shows up
        // here and not as a row of puzzling timestamp failures.
        QCOMPARE(QDateTime(QDate(2024, 3, 5), QTime(12, 0), Qt::LocalTime).offsetFromUtc(),
                 kLocalOffsetSeconds);
        QVERIFY(_keyDir.isValid());
        _sealer = std::make_unique<PasswordProtector>(_keyDir.path());
    }

    void requestFromEmptyObjectTakesDefaults() {
        // The defaults differ in kind: name, body and credentials come back as absent optionals,
        // while url is an empty text and method, content type and auth type have real values.
        // Writing relies on the same defaults to decide which keys to leave out.
        const RequestModel r = RequestModel::fromJson(Json::object(), *_sealer);
        QCOMPARE(r.name, std::nullopt);
        QCOMPARE(r.url, u""_s);
        QCOMPARE(r.method, u"GET"_s);
        QVERIFY(r.headers.isEmpty());
        QVERIFY(r.params.isEmpty());
        QCOMPARE(r.body, std::nullopt);
        QCOMPARE(r.bodyContentType, u"application/json"_s);
        QCOMPARE(r.authType, u"No Auth"_s);
        QCOMPARE(r.authUsername, std::nullopt);
        QCOMPARE(r.authPassword, std::nullopt);
        // Null everywhere reads exactly like missing keys.
        const Json allNull = parse(
            R"({"name":null,"url":null,"method":null,"headers":null,"params":null,"body":null,
                "bodyContentType":null,"authType":null,"authUsername":null,"authPassword":null})");
        QCOMPARE(RequestModel::fromJson(allNull, *_sealer), r);
    }

    // Keys holding what their absence reads as are not written: the stored tree of a large
    // import stays near the size of the file it came from.
    void defaultValuedKeysAreLeftOut() {
        // GET, application/json, No Auth, the empty maps and the absent optionals all drop out,
        // which leaves url alone.
        QCOMPARE(dump(RequestModel{.url = u"api.local/x"_s}.toJson(*_sealer)),
                 R"({"url":"api.local/x"})");
        const SidebarItem folded{.id = u"f"_s,
                                 .name = u"F"_s,
                                 .type = SidebarItemType::folder,
                                 .children = QList<SidebarItem>{
                                     {.id = u"r"_s, .name = u"R"_s, .request = RequestModel{}}}};
        // The url is written even when empty, so a default request still appears as an object with
        // one key. The child's type is left out because request is the default, and the folder's
        // isExpanded because it is false.
        QCOMPARE(dump(folded.toJson(*_sealer)),
                 R"({"id":"f","name":"F","type":"SidebarItemType.folder",)"
                 R"("children":[{"id":"r","name":"R","request":{"url":""}}]})");
        QCOMPARE(SidebarItem::fromJson(parse(dump(folded.toJson(*_sealer))), *_sealer, u""_s),
                 folded);
    }

    void requestRoundTripKeepsEverything() {
        // Through dump and parse the record makes the full trip as text, including the non-ASCII
        // values and the password that passes through the protector.
        const RequestModel original = fullRequest();
        const Json stored = original.toJson(*_sealer);
        const QStringList headerKeys = {u"X-Trace"_s, u"Accept"_s};
        QCOMPARE(RequestModel::fromJson(parse(dump(stored)), *_sealer), original);
        // The keys are compared as a list of their own, so the order X-Trace, Accept is pinned no
        // matter what equality of two maps takes into account.
        QCOMPARE(RequestModel::fromJson(parse(dump(stored)), *_sealer).headers.keys(), headerKeys);
        // Empty texts are values, not absence.
        const RequestModel empties = RequestModel{.name = u""_s,
                                                  .url = u""_s,
                                                  .body = u""_s,
                                                  .bodyContentType = u""_s,
                                                  .authUsername = u""_s,
                                                  .authPassword = u""_s};
        // Each of these has to be written out. An empty body left out would come back as absent,
        // and an empty bodyContentType would come back as application/json.
        QCOMPARE(RequestModel::fromJson(parse(dump(empties.toJson(*_sealer))), *_sealer), empties);
    }

    // Every kind of body and the path variables, each with all of its fields: the stored
    // form brings all of them back, keys appended after the older ones.
    void requestWithEveryBodyFieldRoundTrips() {
        RequestModel r = fullRequest();
        // Only one kind is chosen, yet the fields belonging to the other kinds are filled in as
        // well. They must all be stored, so that switching the kind does not lose what was entered
        // for another.
        r.bodyKind = u"multipart"_s;
        r.formFields = OrderedMap{{u"z"_s, u"1"_s}, {u"a b"_s, u"\u00e9"_s}};
        // The first part leaves the optional fields at their defaults and the second sets each of
        // them, so the exact text checked below shows both the short and the long form.
        r.multipartParts = {
            {.name = u"t"_s, .value = u"text"_s},
            {.name = u"f"_s,
             .isFile = true,
             .value = u"/home/ann/a b.png"_s,
             .contentType = u"image/png"_s,
             .enabled = false},
        };
        r.bodyFile = u"/data/blob.bin"_s;
        r.graphqlQuery = u"{ me { id } }"_s;
        r.graphqlVariables = u"{\"a\": 1}"_s;
        r.graphqlOperationName = u"Me"_s;
        r.pathVariables = OrderedMap{{u"id"_s, u"{{userId}}"_s}};
        const Json stored = r.toJson(*_sealer);
        QCOMPARE(RequestModel::fromJson(parse(dump(stored)), *_sealer), r);
        QStringList keys;
        for (auto it = stored.begin(); it != stored.end(); ++it)
            keys << QString::fromStdString(it.key());
        // The first ten keys are those of fullRequest, so mid(10) leaves just the later ones in
        // their written order. A new non-default field in fullRequest would shift this cut.
        QCOMPARE(keys.mid(10), (QStringList{u"bodyKind"_s, u"formFields"_s, u"multipartParts"_s,
                                            u"bodyFile"_s, u"graphqlQuery"_s, u"graphqlVariables"_s,
                                            u"graphqlOperationName"_s, u"pathVariables"_s}));
        // The stored form differs from the fields: isFile becomes the word "text" or "file", and
        // enabled is stored inverted, as "disabled":true, only for a part that is off. The first
        // part has no content type and so gets no such key.
        QCOMPARE(dump(stored["multipartParts"]),
                 R"([{"name":"t","kind":"text","value":"text"},)"
                 R"({"name":"f","kind":"file","value":"/home/ann/a b.png",)"
                 R"("contentType":"image/png","disabled":true}])");
    }

    // A file of the older form reads as it did and is written back without the keys that
    // held defaults, reading back the same; one whose body was typed as form-urlencoded now
    // shows that body as fields.
    void olderFormsReadUnchanged() {
        // All ten older keys are present, several of them holding a default: empty params, the
        // standard content type, No Auth and two nulls. These are the ones missing from the text
        // written back below.
        const QByteArray older =
            R"({"name":"n","url":"u","method":"POST","headers":{"A":"1"},"params":{},)"
            R"("body":"{}","bodyContentType":"application/json","authType":"No Auth",)"
            R"("authUsername":null,"authPassword":null})";
        const RequestModel r = RequestModel::fromJson(parse(older), *_sealer);
        QCOMPARE(r.bodyKind, QString());
        QCOMPARE(dump(r.toJson(*_sealer)),
                 R"({"name":"n","url":"u","method":"POST","headers":{"A":"1"},"body":"{}"})");
        QCOMPARE(RequestModel::fromJson(parse(dump(r.toJson(*_sealer))), *_sealer), r);

        // The form type in bodyContentType is what makes the reader split the body. In b=x+y%26
        // the plus becomes a space and %26 an ampersand, giving "x y&". The original body text is
        // kept beside the fields.
        const RequestModel form = RequestModel::fromJson(
            parse(R"({"method":"POST","body":"a=1&b=x+y%26",)"
                  R"("bodyContentType":"application/x-www-form-urlencoded"})"),
            *_sealer);
        QCOMPARE(form.bodyKind, u"form"_s);
        QCOMPARE(form.formFields, (OrderedMap{{u"a"_s, u"1"_s}, {u"b"_s, u"x y&"_s}}));
        QCOMPARE(form.body, u"a=1&b=x+y%26"_s);
        // A body its form would not send as it is stays the text that it is: a repeated
        // name, JSON sent with the form type (curl's default), another spelling of a byte.
        for (const char* body : {"a=1&b=2&a=3", "{\\\"k\\\":1}", "a=%7e", "a=%FF"}) {
            const RequestModel text = RequestModel::fromJson(
                parse(QByteArray("{\"method\":\"POST\",\"body\":\"") + body +
                      "\",\"bodyContentType\":\"application/x-www-form-urlencoded\"}"),
                *_sealer);
            QVERIFY2(text.bodyKind.isEmpty(), body);
            QVERIFY2(text.formFields.isEmpty(), body);
        }
    }

    // Rows switched off are appended keys, written only when there are some; a file
    // without them reads as all rows on.
    void switchedOffRowsAreAppendedKeys() {
        RequestModel r = fullRequest();
        r.disabledParams = {u"z"_s};
        r.disabledHeaders = {u"X-Trace"_s, u"Accept"_s};
        const Json stored = r.toJson(*_sealer);
        // Ten keys from fullRequest plus the two lists. The iterators below then show that both
        // come at the very end, params before headers.
        QCOMPARE(stored.size(), std::size_t(12));
        const auto last = std::prev(stored.end());
        QCOMPARE(std::prev(last).key(), "disabledParams");
        QCOMPARE(last.key(), "disabledHeaders");
        QCOMPARE(dump(*last), R"(["X-Trace","Accept"])");
        QCOMPARE(RequestModel::fromJson(parse(dump(stored)), *_sealer), r);
        // Params holds z and a, and with z switched off only a is left to send. Both headers are
        // off, so nothing remains of them, although the record itself still keeps all the rows.
        QCOMPARE(r.sentParams(), (OrderedMap{{u"a"_s, u"ä ✓"_s}}));
        QVERIFY(r.sentHeaders().isEmpty());
        QVERIFY(!fullRequest().toJson(*_sealer).contains("disabledParams"));

        // The entries of the list have to be strings. A number is an error and is not skipped,
        // since dropping it would silently switch a row back on.
        QVERIFY_THROWS_EXCEPTION(
            JsonReadError, RequestModel::fromJson(parse(R"({"disabledHeaders":[1]})"), *_sealer));
    }

    void requestKeepsAnyMethodAndAuthType() {
        // Method and auth type are free text, with no check against a list of known ones, so
        // unfamiliar values are kept as they are. An unknown key such as extra is accepted on
        // reading but is gone after the next write.
        const RequestModel r = RequestModel::fromJson(
            parse(R"({"method":"PROPFIND","authType":"Digest","extra":[1,2],"url":"u"})"),
            *_sealer);
        QCOMPARE(r.method, u"PROPFIND"_s);
        QCOMPARE(r.authType, u"Digest"_s);
        const Json back = r.toJson(*_sealer);
        QVERIFY(back["method"] == "PROPFIND");
        QVERIFY(!back.contains("extra"));
    }

    void wrongKindsFailWithPath_data() {
        // The record column picks which fromJson reads the text. The message column is the
        // complete error, the path to the offending value followed by what was expected there.
        QTest::addColumn<QString>("record");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("message");

        QTest::newRow("request not an object")
            << u"request"_s << QByteArray("[]") << u"expected an object"_s;
        QTest::newRow("url a number")
            << u"request"_s << QByteArray(R"({"url":5})") << u"url: expected a string"_s;
        QTest::newRow("method a bool")
            << u"request"_s << QByteArray(R"({"method":true})") << u"method: expected a string"_s;
        // The first header is valid, so the path must name the entry that failed and not merely
        // the map that holds it.
        QTest::newRow("header value a number")
            << u"request"_s << QByteArray(R"({"headers":{"Accept":"a","X-Count":5}})")
            << u"headers.X-Count: expected a string"_s;
        // Positions inside multipartParts appear as a dotted number, .0, while children of a
        // sidebar node use brackets, as in children[1] further down. Both spellings are part of
        // the expected message.
        QTest::newRow("part kind unknown")
            << u"request"_s << QByteArray(R"({"multipartParts":[{"name":"a","kind":"blob"}]})")
            << u"multipartParts.0.kind: expected \"text\" or \"file\""_s;
        QTest::newRow("parts an object") << u"request"_s << QByteArray(R"({"multipartParts":{}})")
                                         << u"multipartParts: expected an array"_s;
        // A null field reads as missing, but a null inside a map is refused, because a header row
        // has to have a text value.
        QTest::newRow("header value null")
            << u"request"_s << QByteArray(R"({"headers":{"Accept":null}})")
            << u"headers.Accept: expected a string"_s;
        QTest::newRow("params an array")
            << u"request"_s << QByteArray(R"({"params":["a"]})") << u"params: expected an object"_s;
        QTest::newRow("password a number") << u"request"_s << QByteArray(R"({"authPassword":1234})")
                                           << u"authPassword: expected a string"_s;

        // The id is required and has no default; its absence is reported in the same words as a
        // value of the wrong kind.
        QTest::newRow("node without id")
            << u"sidebar"_s << QByteArray(R"({"name":"n"})") << u"id: expected a string"_s;
        QTest::newRow("node name a number")
            << u"sidebar"_s << QByteArray(R"({"id":"1","name":7})") << u"name: expected a string"_s;
        QTest::newRow("isExpanded as text")
            << u"sidebar"_s << QByteArray(R"({"id":"1","name":"n","isExpanded":"true"})")
            << u"isExpanded: expected true or false"_s;
        QTest::newRow("children an object")
            << u"sidebar"_s << QByteArray(R"({"id":"1","name":"n","children":{}})")
            << u"children: expected an array"_s;
        QTest::newRow("request an array")
            << u"sidebar"_s << QByteArray(R"({"id":"1","name":"n","request":[]})")
            << u"request: expected an object"_s;
        // The path grows through every level: the child's index, its request, the map and then the
        // key. The first child is valid, so index 1 also shows that counting starts at zero.
        QTest::newRow("deep header in a child")
            << u"sidebar"_s
            << QByteArray(R"({"id":"1","name":"n","children":[{"id":"2","name":"ok"},
                             {"id":"3","name":"bad","request":{"headers":{"Accept":1}}}]})")
            << u"children[1].request.headers.Accept: expected a string"_s;

        // Valid fragments without braces, put together so that each history row has just one thing
        // wrong with it. With two faults in a row, the message would depend on which field is read
        // first.
        const QByteArray okRequest = R"("request":{})";
        const QByteArray okStamp = R"("timestamp":"2024-03-05T14:07:09.123")";
        QTest::newRow("history id a number")
            << u"history"_s << QByteArray("{\"id\":1," + okRequest + "," + okStamp + "}")
            << u"id: expected a string"_s;
        QTest::newRow("history request null")
            << u"history"_s << QByteArray("{\"id\":\"1\",\"request\":null," + okStamp + "}")
            << u"request: expected an object"_s;
        // A history entry must have a request, whereas a sidebar node may go without one.
        QTest::newRow("history request missing")
            << u"history"_s << QByteArray("{\"id\":\"1\"," + okStamp + "}")
            << u"request: expected an object"_s;
        QTest::newRow("history request bad inside")
            << u"history"_s
            << QByteArray("{\"id\":\"1\",\"request\":{\"body\":[]}," + okStamp + "}")
            << u"request.body: expected a string"_s;
        QTest::newRow("timestamp missing")
            << u"history"_s << QByteArray("{\"id\":\"1\"," + okRequest + "}")
            << u"timestamp: expected a string"_s;
        QTest::newRow("timestamp not a date")
            << u"history"_s
            << QByteArray("{\"id\":\"1\"," + okRequest + R"(,"timestamp":"yesterday"})")
            << u"timestamp: expected an ISO 8601 date and time"_s;
        // The text has the right shape but names no real date, so matching the pattern alone is
        // not enough.
        QTest::newRow("timestamp month 13")
            << u"history"_s
            << QByteArray("{\"id\":\"1\"," + okRequest + R"(,"timestamp":"2024-13-05T10:00:00"})")
            << u"timestamp: expected an ISO 8601 date and time"_s;
        QTest::newRow("status as text") << u"history"_s
                                        << QByteArray("{\"id\":\"1\"," + okRequest + "," + okStamp +
                                                      R"(,"responseStatus":"200"})")
                                        << u"responseStatus: expected an integer"_s;
        // A fractional status is refused, neither rounded nor cut down to 200.
        QTest::newRow("status with a fraction")
            << u"history"_s
            << QByteArray("{\"id\":\"1\"," + okRequest + "," + okStamp +
                          R"(,"responseStatus":200.5})")
            << u"responseStatus: expected an integer"_s;
        // 4294967496 is 2^32 + 200. Cut to 32 bits it would turn into a believable 200, so the
        // range has to be checked before the value is narrowed.
        QTest::newRow("status beyond int")
            << u"history"_s
            << QByteArray("{\"id\":\"1\"," + okRequest + "," + okStamp +
                          R"(,"responseStatus":4294967496})")
            << u"responseStatus: expected an integer"_s;
    }

    void wrongKindsFailWithPath() {
        QFETCH(QString, record);
        QFETCH(QByteArray, json);
        QFETCH(QString, message);
        // Parsing happens outside readError, so only the reading of the record is under test
        // there.
        const Json doc = parse(json);
        const QString error = readError([&] {
            if (record == u"request")
                (void)RequestModel::fromJson(doc, *_sealer);
            else if (record == u"sidebar")
                (void)SidebarItem::fromJson(doc, *_sealer);
            else
                (void)HistoryItem::fromJson(doc, *_sealer);
        });
        // Sidebar rows are then read a second time with a starting path. For the node without an
        // id, the message becomes "[4].id: expected a string".
        QCOMPARE(error, message);
        // A loader reading a stored array hands in the element's place.
        if (record == u"sidebar")
            QCOMPARE(readError([&] { (void)SidebarItem::fromJson(doc, *_sealer, u"[4]"_s); }),
                     u"[4]."_s + message);
    }

    void sidebarReads_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<SidebarItem>("expected");

        // An empty object stands for a request that is present with default values, which is not
        // the same as a node with no request at all.
        const RequestModel emptyRequest;
        // The folder word that counts is "SidebarItemType.folder". The shorter word is not an
        // error; the node simply falls back to being a request.
        QTest::newRow("bare folder word is a request node")
            << QByteArray(R"({"id":"1","name":"n","type":"folder"})")
            << SidebarItem{.id = u"1"_s, .name = u"n"_s, .type = SidebarItemType::request};
        QTest::newRow("type missing")
            << QByteArray(R"({"id":"1","name":"n"})") << SidebarItem{.id = u"1"_s, .name = u"n"_s};
        // The type is lenient where other fields are strict: a value of the wrong kind gives the
        // default instead of a JsonReadError.
        QTest::newRow("type a number") << QByteArray(R"({"id":"1","name":"n","type":1})")
                                       << SidebarItem{.id = u"1"_s, .name = u"n"_s};
        QTest::newRow("folder without isExpanded is collapsed")
            << QByteArray(R"({"id":"1","name":"n","type":"SidebarItemType.folder"})")
            << SidebarItem{.id = u"1"_s, .name = u"n"_s, .type = SidebarItemType::folder};
        // An empty list and an absent one are different values of the optional, and the row after
        // this shows that null gives the absent one.
        QTest::newRow("children [] is an empty list")
            << QByteArray(
                   R"({"id":"1","name":"n","type":"SidebarItemType.folder","children":[],"isExpanded":true})")
            << SidebarItem{.id = u"1"_s,
                           .name = u"n"_s,
                           .type = SidebarItemType::folder,
                           .children = QList<SidebarItem>{},
                           .isExpanded = true};
        QTest::newRow("children null is absent")
            << QByteArray(R"({"id":"1","name":"n","children":null,"isExpanded":null})")
            << SidebarItem{.id = u"1"_s, .name = u"n"_s};
        QTest::newRow("request node with children keeps both")
            << QByteArray(
                   R"({"id":"1","name":"n","type":"SidebarItemType.request","request":{},"children":[{"id":"2","name":"c"}]})")
            << SidebarItem{.id = u"1"_s,
                           .name = u"n"_s,
                           .children = QList<SidebarItem>{{.id = u"2"_s, .name = u"c"_s}},
                           .request = emptyRequest};
    }

    void sidebarReads() {
        QFETCH(QByteArray, json);
        QFETCH(SidebarItem, expected);
        const SidebarItem read = SidebarItem::fromJson(parse(json), *_sealer);
        // Missing keys and unknown type words are settled in the first read, so writing the result
        // and reading it again must give an equal item.
        QCOMPARE(read, expected);
        // Writing and reading again is stable, empty children list included.
        QCOMPARE(SidebarItem::fromJson(parse(dump(read.toJson(*_sealer))), *_sealer), read);
    }

    void sidebarWritesExactForms() {
        const SidebarItem folder{.id = u"f1"_s,
                                 .name = u"Folder"_s,
                                 .type = SidebarItemType::folder,
                                 .children = QList<SidebarItem>{},
                                 .isExpanded = true};
        // A list that is present but empty is written as [], not left out as a default would be.
        // Leaving it out would turn it into an absent list on the next read. The text also pins
        // the order of the keys.
        QCOMPARE(dump(folder.toJson(*_sealer)),
                 R"({"id":"f1","name":"Folder","type":"SidebarItemType.folder",)"
                 R"("children":[],"isExpanded":true})");

        const SidebarItem node{.id = u"r1"_s,
                               .name = u"Get"_s,
                               .type = SidebarItemType::request,
                               .request = RequestModel{.name = u"Get"_s, .url = u"u"_s}};
        // Setting the type to request explicitly writes no type key, exactly as if it had been
        // left at its default. The name appears twice because the node and its request each have
        // their own.
        const Json written = node.toJson(*_sealer);
        QCOMPARE(dump(written), R"({"id":"r1","name":"Get","request":{"name":"Get","url":"u"}})");
    }

    void treeRoundTripKeepsOrderAndDepth() {
        // Every leaf gets a fresh id and a full request of which only the name differs, so the
        // tree also carries passwords and ordered maps at each depth.
        const auto request = [](const QString& name) {
            return SidebarItem{.id = identifiers::newId(),
                               .name = name,
                               .request = fullRequest().copyWith({.name = name})};
        };
        // Siblings are placed out of alphabetical order, b before a, and in the root a request z
        // before a folder. A reader or writer that sorted them or put folders first would be
        // noticed.
        const SidebarItem inner{.id = u"inner"_s,
                                .name = u"Inner"_s,
                                .type = SidebarItemType::folder,
                                .children = QList<SidebarItem>{request(u"b"_s), request(u"a"_s)}};
        const SidebarItem root{.id = u"root"_s,
                               .name = u"🌟 Root"_s,
                               .type = SidebarItemType::folder,
                               .children = QList<SidebarItem>{request(u"z"_s), inner},
                               .isExpanded = true};
        QCOMPARE(SidebarItem::fromJson(parse(dump(root.toJson(*_sealer))), *_sealer), root);
    }

    void timestamps_data() {
        // A stored text without a designator is local time, here UTC+05:30. The usecs column is
        // the instant it must give, and the written column is the local text expected on the way
        // out.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<qint64>("usecs");
        QTest::addColumn<QString>("written");

        QTest::newRow("three digits, local")
            << u"2024-03-05T14:07:09.123"_s << localUsecs(2024, 3, 5, 14, 7, 9, 123)
            << u"2024-03-05T14:07:09.123"_s;
        QTest::newRow("six digits, local")
            << u"2024-03-05T14:07:09.123456"_s << localUsecs(2024, 3, 5, 14, 7, 9, 123, 456)
            << u"2024-03-05T14:07:09.123456"_s;
        QTest::newRow("microseconds only")
            << u"2024-03-05T14:07:09.000007"_s << localUsecs(2024, 3, 5, 14, 7, 9, 0, 7)
            << u"2024-03-05T14:07:09.000007"_s;
        // The written form has three digits unless there are microseconds beyond the millisecond.
        // 120000 microseconds are exactly 120 milliseconds, so the last three zeros go.
        QTest::newRow("six digits with zero microseconds written as three")
            << u"2024-03-05T14:07:09.120000"_s << localUsecs(2024, 3, 5, 14, 7, 9, 120)
            << u"2024-03-05T14:07:09.120"_s;
        QTest::newRow("whole seconds")
            << u"2024-03-05T14:07:09"_s << localUsecs(2024, 3, 5, 14, 7, 9, 0)
            << u"2024-03-05T14:07:09.000"_s;
        // 08:37:09 UTC plus five and a half hours is 14:07:09 local. The designator is used on
        // reading but not kept: the value is written back as plain local time.
        QTest::newRow("UTC designator")
            << u"2024-03-05T08:37:09.123Z"_s << localUsecs(2024, 3, 5, 14, 7, 9, 123)
            << u"2024-03-05T14:07:09.123"_s;
        QTest::newRow("offset with microseconds")
            << u"2024-03-05T10:37:09.123456+02:00"_s << localUsecs(2024, 3, 5, 14, 7, 9, 123, 456)
            << u"2024-03-05T14:07:09.123456"_s;
        // 23:07:09.5 at four hours behind UTC is 03:07:09.5 UTC on the next day, hence
        // 08:37:09.500 local on 5 March. The single fraction digit counts as tenths, giving 500
        // milliseconds.
        QTest::newRow("negative offset across midnight")
            << u"2024-03-04T23:07:09.5-04:00"_s << localUsecs(2024, 3, 5, 8, 37, 9, 500)
            << u"2024-03-05T08:37:09.500"_s;
    }

    // Local times the clocks skipped read as the instant they name under the offset in
    // force before the gap; one of them used to make the whole history unreadable.
    void localTimesInTheSpringGap_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("utc");
        QTest::addColumn<QString>("written");
        // Berlin goes from 02:00 straight to 03:00 that night. Taken with the earlier offset of
        // one hour, 02:30 is 01:30 UTC, and under the summer offset that follows it is written as
        // 03:30.
        QTest::newRow("Berlin, middle of the gap")
            << QByteArray("Europe/Berlin") << u"2024-03-31T02:30:00.000"_s
            << u"2024-03-31T01:30:00.000Z"_s << u"2024-03-31T03:30:00.000"_s;
        QTest::newRow("Berlin, gap start")
            << QByteArray("Europe/Berlin") << u"2024-03-31T02:00:00.000"_s
            << u"2024-03-31T01:00:00.000Z"_s << u"2024-03-31T03:00:00.000"_s;
        // The utc column is printed with milliseconds only, so it shows .999, while the written
        // column has to keep all six digits.
        QTest::newRow("Berlin, last microsecond")
            << QByteArray("Europe/Berlin") << u"2024-03-31T02:59:59.999999"_s
            << u"2024-03-31T01:59:59.999Z"_s << u"2024-03-31T03:59:59.999999"_s;
        // A time well outside the gap, as a check that the handling of skipped times leaves
        // ordinary summer times alone.
        QTest::newRow("Berlin, summer")
            << QByteArray("Europe/Berlin") << u"2024-07-01T12:00:00.000"_s
            << u"2024-07-01T10:00:00.000Z"_s << u"2024-07-01T12:00:00.000"_s;
        QTest::newRow("New York gap")
            << QByteArray("America/New_York") << u"2024-03-10T02:30:00.000"_s
            << u"2024-03-10T07:30:00.000Z"_s << u"2024-03-10T03:30:00.000"_s;
    }

    void localTimesInTheSpringGap() {
        QFETCH(QByteArray, zone);
        QFETCH(QString, stored);
        QFETCH(QString, utc);
        QFETCH(QString, written);
        // Kept so that the zone set in initTestCase can be put back. The timestamps test runs
        // later and expects local time to be UTC+05:30.
        const QByteArray saved = qgetenv("TZ");
        qputenv("TZ", zone);
        // Makes the C library read TZ again; changing the variable alone need not affect a zone
        // that is already loaded.
        tzset();
        // A failed QVERIFY or QCOMPARE returns from the function at once, so restoring at the end
        // would be skipped. The guard runs on that path too.
        const auto restore = qScopeGuard([&] {
            qputenv("TZ", saved);
            tzset();
        });
        const std::optional<Timestamp> read = Timestamp::parseIso(stored);
        QVERIFY(read);
        // The division drops the microseconds below one millisecond, which the comparison of
        // toIsoString then covers.
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(read->usecsSinceEpoch / 1000, Qt::UTC)
                     .toString(Qt::ISODateWithMs),
                 utc);
        QCOMPARE(read->toIsoString(), written);
        // The written time lies after the gap and exists on the clock, so reading it must lead to
        // the same instant. Storing such an entry again therefore does not move it further.
        QCOMPARE(Timestamp::parseIso(written), read);
    }

    void timestamps() {
        QFETCH(QString, stored);
        QFETCH(qint64, usecs);
        QFETCH(QString, written);
        // A list made up only of pairs that begin with a string becomes an object in this library.
        // The request is the least a history entry accepts.
        const Json entry = {{"id", "1"},
                            {"request", Json::object()},
                            {"timestamp", stored.toStdString()},
                            {"responseStatus", 200}};
        const HistoryItem read = HistoryItem::fromJson(entry, *_sealer);
        // The instant is compared in microseconds, so an error in the zone and a lost fraction are
        // both visible even where the written text might look right.
        QCOMPARE(read.timestamp.usecsSinceEpoch, usecs);
        const Json back = read.toJson(*_sealer);
        QCOMPARE(QString::fromStdString(back["timestamp"].get<std::string>()), written);
        QCOMPARE(HistoryItem::fromJson(parse(dump(back)), *_sealer), read);
    }

    void historyForms() {
        const HistoryItem item{.id = u"1709626629123"_s,
                               .request = RequestModel{.url = u"u"_s},
                               .timestamp = Timestamp{localUsecs(2024, 3, 5, 14, 7, 9, 123)},
                               .responseStatus = std::nullopt};
        // The start and the end of the text are checked separately. An absent status is written as
        // an explicit null, unlike the absent fields of a request, which are left out.
        const QByteArray text = dump(item.toJson(*_sealer));
        QVERIFY2(text.startsWith(R"({"id":"1709626629123","request":{"url":"u"},)"),
                 text.constData());
        QVERIFY2(text.endsWith(R"(},"timestamp":"2024-03-05T14:07:09.123","responseStatus":null})"),
                 text.constData());
        const HistoryItem read = HistoryItem::fromJson(parse(text), *_sealer);
        QCOMPARE(read, item);
        QCOMPARE(read.responseStatus, std::nullopt);

        // A missing status is absent too; 0 (failed or cancelled) is a status.
        Json entry = parse(text);
        // The key is removed altogether, to show that a missing status reads the same as the null
        // written above.
        entry.erase("responseStatus");
        QCOMPARE(HistoryItem::fromJson(entry, *_sealer).responseStatus, std::nullopt);
        entry["responseStatus"] = 0;
        QCOMPARE(HistoryItem::fromJson(entry, *_sealer).responseStatus, 0);

        // Now, with its own microseconds, survives the round trip exactly.
        const HistoryItem fresh{.id = identifiers::newId(),
                                .request = fullRequest(),
                                .timestamp = Timestamp::now(),
                                .responseStatus = 201};
        QCOMPARE(HistoryItem::fromJson(parse(dump(fresh.toJson(*_sealer))), *_sealer), fresh);
    }

    void requestCopyWith() {
        const RequestModel base = fullRequest();
        QCOMPARE(base.copyWith({}), base);

        // A field of the argument that holds an empty text counts as given, so it replaces the old
        // value. Emptying a body therefore works through copyWith, while making it absent does
        // not.
        const RequestModel emptied = base.copyWith({.body = u""_s, .authPassword = u""_s});
        QCOMPARE(emptied.body, std::optional<QString>(u""_s));
        QCOMPARE(emptied.authPassword, std::optional<QString>(u""_s));

        // Absent never clears: name, body and credentials stay.
        const RequestModel unnamed = base.copyWith({.name = std::nullopt, .body = std::nullopt});
        QCOMPARE(unnamed, base);

        // A given map replaces the old one whole; the source record is untouched.
        const OrderedMap newHeaders{{u"B"_s, u"2"_s}};
        // The new map has only B, and neither X-Trace nor Accept is merged in. A caller who wants
        // to add one header has to pass the old ones along with it.
        const RequestModel changed =
            base.copyWith({.url = u"other"_s, .method = u"DELETE"_s, .headers = newHeaders});
        // Whole records compared: every field not given is the base's.
        RequestModel expected = base;
        expected.url = u"other"_s;
        expected.method = u"DELETE"_s;
        expected.headers = newHeaders;
        QCOMPARE(changed, expected);
        // fullRequest builds a fresh record on each call, so it serves as an untouched reference
        // for base.
        QCOMPARE(base, fullRequest());
    }

    void tabCopyWith() {
        const ResponseModel oldResponse{
            .statusCode = 200, .body = "old", .durationMs = 5, .sizeBytes = 3};
        const ResponseModel newResponse{
            .statusCode = 404, .body = "new", .durationMs = 7, .sizeBytes = 3};
        // Response, error and savedItemId are all filled in, so a copy that dropped one of them
        // would differ from the original.
        const RequestTab tab{.id = u"t1"_s,
                             .request = fullRequest(),
                             .response = oldResponse,
                             .error = u"Request cancelled by user"_s,
                             .savedItemId = u"s1"_s};

        QCOMPARE(tab.copyWith({}), tab);

        RequestTab loading = tab;
        loading.isLoading = true;
        QCOMPARE(tab.copyWith({.isLoading = true}), loading);

        // Clearing wins when a new response is given as well. The separate flag is needed because
        // an absent response means keep the old one.
        QCOMPARE(tab.copyWith({.response = newResponse, .clearResponse = true}).response,
                 std::nullopt);
        QCOMPARE(tab.copyWith({.clearResponse = true}).response, std::nullopt);
        QCOMPARE(tab.copyWith({.response = newResponse}).response, newResponse);

        // Mixes given and absent fields: the request and the saved id change, isLoading is given
        // the value it already has, and the response is not mentioned and so stays.
        const RequestTab other = tab.copyWith({.request = RequestModel{.url = u"x"_s},
                                               .isLoading = false,
                                               .error = std::nullopt,
                                               .savedItemId = u"s2"_s});
        // An absent error keeps the old one.
        RequestTab expected = tab;
        expected.request = RequestModel{.url = u"x"_s};
        expected.savedItemId = u"s2"_s;
        QCOMPARE(other, expected);
    }

    void sidebarCopyWith() {
        const SidebarItem child{.id = u"c"_s, .name = u"c"_s, .request = RequestModel{}};
        const SidebarItem folder{.id = u"f"_s,
                                 .name = u"F"_s,
                                 .type = SidebarItemType::folder,
                                 .children = QList<SidebarItem>{child}};
        const SidebarItem node{.id = u"r"_s, .name = u"R"_s, .request = fullRequest()};

        QCOMPARE(folder.copyWith({}), folder);

        // Neither given values nor absence can change the kind or drop children/request.
        const SidebarItem renamed =
            folder.copyWith({.name = u"G"_s, .children = std::nullopt, .request = std::nullopt});
        QCOMPARE(renamed.type, SidebarItemType::folder);
        QCOMPARE(renamed.children, folder.children);
        QCOMPARE(renamed.name, u"G"_s);
        // Giving children to a request node does not turn it into a folder; the type is carried
        // over from the node being copied.
        QCOMPARE(node.copyWith({.children = QList<SidebarItem>{}}).type, SidebarItemType::request);
        QCOMPARE(node.copyWith({.request = std::nullopt}).request, node.request);

        // A list that is given but empty does replace the old children. This is how a folder is
        // emptied, as an absent list would keep them.
        const SidebarItem emptied =
            folder.copyWith({.children = QList<SidebarItem>{}, .isExpanded = true});
        QCOMPARE(emptied.children, std::optional<QList<SidebarItem>>(QList<SidebarItem>{}));
        QVERIFY(emptied.isExpanded);

        // Only the id is replaced, so the duplicate still has an equal request.
        const SidebarItem copy = node.copyWith({.id = node.id + u"_copy"_s});
        QCOMPARE(copy.id, u"r_copy"_s);
        QCOMPARE(copy.request, node.request);
    }

    void identifiersAreUniqueAndIncreasing() {
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        static const QRegularExpression digits(u"^[1-9][0-9]*$"_s);
        // One below the clock reading, so that a first id equal to the current millisecond still
        // passes the strict comparison. It also means that ids must not lie behind the clock.
        qint64 previous = before - 1;
        // So many ids in a tight loop will usually share milliseconds, so the plain clock value
        // would repeat. Requiring each to be greater than the last proves that they are unique and
        // in order together.
        for (int i = 0; i < 2000; ++i) {
            const QString id = identifiers::newId();
            QVERIFY2(digits.match(id).hasMatch(), qPrintable(id));
            bool ok = false;
            // The conversion reports failure through ok when the digits do not fit in 64 bits,
            // which the pattern alone would let through.
            const qint64 value = id.toLongLong(&ok);
            QVERIFY(ok);
            QVERIFY2(value > previous, qPrintable(id));
            previous = value;
        }
    }
};

// Supplies a main function with a core application and no graphical one, so the tests need no
// display. The moc output is included after it because a Q_OBJECT class defined in a source file
// needs its generated code in the same unit.
QTEST_GUILESS_MAIN(TestRecords)
#include "test_records.moc"
