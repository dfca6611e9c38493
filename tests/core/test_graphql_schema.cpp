// GraphQL schemas: the introspection answer read, completion at the caret, and a fetch
// through the program's own HTTP layer against the loopback server.
#include "models/graphql_schema.h"
#include "providers/request_provider.h"
#include "support/loopback_server.h"
#include "support/test_data.h"
#include "support/workspace.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QByteArray schemaAnswer() {
    QFile f(support::testData(u"graphql/schema.json"_s));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TestGraphqlSchema final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsTheAnswer() {
        QString error;
        const std::optional<GraphqlSchema> schema =
            GraphqlSchema::fromAnswer(schemaAnswer(), &error);
        QVERIFY2(schema, qPrintable(error));
        QCOMPARE(schema->queryType, u"Query"_s);
        QCOMPARE(schema->mutationType, u"Mutation"_s);
        QVERIFY(schema->subscriptionType.isEmpty());
        QCOMPARE(schema->typeNames, (QStringList{u"Query"_s, u"User"_s, u"Post"_s, u"Mutation"_s,
                                                 u"PostInput"_s, u"ID"_s, u"String"_s}));
        // Wrapped types are named by what they wrap.
        QCOMPARE(schema->fields.value(u"Query"_s).at(1).type, u"User"_s);
        QCOMPARE(schema->fields.value(u"PostInput"_s).at(0).name, u"title"_s);
    }

    void refusesWhatIsNoSchema_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("error");
        QTest::newRow("not JSON") << QByteArray("<html>") << u"The answer is not JSON"_s;
        QTest::newRow("errors only")
            << QByteArray(R"({"errors":[{"message":"introspection is disabled"}]})")
            << u"The server answered: introspection is disabled"_s;
        QTest::newRow("no schema")
            << QByteArray(R"({"data":{}})") << u"The answer holds no schema"_s;
        QTest::newRow("schema not an object")
            << QByteArray(R"({"data":{"__schema":[1]}})") << u"The answer holds no schema"_s;
    }
    void refusesWhatIsNoSchema() {
        QFETCH(QByteArray, answer);
        QString error;
        QVERIFY(!GraphqlSchema::fromAnswer(answer, &error));
        QTEST(error, "error");
    }

    // "|" marks the caret.
    void completions_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("root fields") << u"{ us|"_s << QStringList{u"user"_s, u"users"_s};
        QTest::newRow("nested, through a list")
            << u"query Q { users { na|"_s << QStringList{u"name"_s};
        QTest::newRow("all fields of a selection")
            << u"query { users { posts { |"_s
            << QStringList{u"title"_s, u"author"_s, u"__typename"_s};
        QTest::newRow("mutation root") << u"mutation M { add|"_s << QStringList{u"addPost"_s};
        QTest::newRow("past arguments and a closed selection")
            << u"{ user(id: \"}{\") { posts { title } author { i|"_s << QStringList{};
        QTest::newRow("deep") << u"{ user(id: 1) { posts { author { i|"_s << QStringList{u"id"_s};
        QTest::newRow("back at the root")
            << u"{ user { id } use|"_s << QStringList{u"user"_s, u"users"_s};
        QTest::newRow("type after on") << u"fragment F on Us|"_s << QStringList{u"User"_s};
        QTest::newRow("inline fragment")
            << u"{ user { ... on Po|"_s << QStringList{u"Post"_s, u"PostInput"_s};
        QTest::newRow("variable type")
            << u"query ($p: Pos|"_s << QStringList{u"Post"_s, u"PostInput"_s};
        QTest::newRow("inside arguments") << u"{ user(na|"_s << QStringList{};
        QTest::newRow("in a comment's braces")
            << u"# {\n{ user { # }\n na|"_s << QStringList{u"name"_s};
        QTest::newRow("unknown field") << u"{ nope { |"_s << QStringList{u"__typename"_s};
        QTest::newRow("outside any selection") << u"quer|"_s << QStringList{};
    }
    void completions() {
        QFETCH(QString, query);
        QString error;
        const std::optional<GraphqlSchema> schema =
            GraphqlSchema::fromAnswer(schemaAnswer(), &error);
        QVERIFY(schema);
        const qsizetype caret = query.indexOf(u'|');
        query.remove(caret, 1);
        qsizetype start = -1;
        QTEST(schema->completions(query, caret, &start), "names");
        qsizetype wordStart = caret;
        while (wordStart > 0 &&
               (query.at(wordStart - 1).isLetterOrNumber() || query.at(wordStart - 1) == u'_'))
            --wordStart;
        QCOMPARE(start, wordStart);
    }

    // The introspection query goes to the tab's URL with its headers and auth, through the
    // program's HTTP layer; the schema is kept for that URL, and nothing enters the history.
    void fetchedThroughTheProgram() {
        LoopbackServer server;
        server.route("/graphql",
                     [](const RecordedRequest&) { return Reply::json(200, schemaAnswer()); });
        server.route("/closed", [](const RecordedRequest&) {
            return Reply::json(400, R"({"errors":[{"message":"introspection is disabled"}]})");
        });
        support::Workspace ws;
        RequestProvider& p = ws.p();
        const qsizetype history = p.history().size();
        const QString url = server.url("/graphql");
        p.updateUrl(url);
        p.updateHeaders(OrderedMap{{u"X-Team"_s, u"a"_s}});
        p.updateAuthType(u"Bearer Token"_s);
        p.updateAuthToken(u"t0k"_s);
        QSignalSpy fetched(&p, &RequestProvider::graphqlSchemaFetched);
        p.fetchGraphqlSchema();
        QVERIFY(p.isFetchingGraphqlSchema(url));
        QVERIFY(fetched.wait(20000));
        QCOMPARE(fetched.first().at(0).toString(), url);
        QCOMPARE(fetched.first().at(1).toString(), QString());
        const RecordedRequest sent = server.lastRequest();
        QCOMPARE(sent.method, "POST");
        QCOMPARE(sent.header("authorization"), "Bearer t0k");
        QCOMPARE(sent.header("x-team"), "a");
        const QJsonObject body = QJsonDocument::fromJson(sent.body).object();
        QCOMPARE(body.value(u"query"_s).toString(), GraphqlSchema::kIntrospectionQuery);
        QCOMPARE(body.value(u"operationName"_s).toString(), u"IntrospectionQuery"_s);
        QVERIFY(p.graphqlSchema(url));
        QCOMPARE(p.graphqlSchema(url)->queryType, u"Query"_s);
        QCOMPARE(p.history().size(), history);
        QVERIFY(!p.isFetchingGraphqlSchema(url));

        // A server that says no: the reason, and the schema of the other URL stays.
        const QString closed = server.url("/closed");
        p.updateUrl(closed);
        p.fetchGraphqlSchema();
        QVERIFY(fetched.wait(20000));
        QCOMPARE(fetched.last().at(1).toString(),
                 u"HTTP 400: The server answered: introspection is disabled"_s);
        QVERIFY(!p.graphqlSchema(closed));
        QVERIFY(p.graphqlSchema(url));
    }
};

QTEST_GUILESS_MAIN(TestGraphqlSchema)
#include "test_graphql_schema.moc"
