#include "support/TestCertificates.h"
#include "support/TestMain.h"
#include "support/TestTiming.h"
#include "support/service/ServiceClient.h"
#include "support/service/ServiceProcess.h"
#include "support/service/TestDatabase.h"
#include "support/service/TestDocuments.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSslSocket>
#include <QTemporaryDir>

#include <csignal>
#include <memory>

// The service's API and object store against a real mirelune-service on
// loopback: credentials, forged uploads, callbacks, tasks, downloads, limits,
// restarts and expiry. The same cases run on SQLite and, with
// MIRELUNE_TEST_DATABASE=postgresql, on PostgreSQL.
class TestServiceApi : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void readyInformation();
    void sessions_data();
    void sessions();
    void tokensAreStoredHashed();
    void credentialsAreRandomAndScoped();
    void uploadIsStoredAndRecorded_data();
    void uploadIsStoredAndRecorded();
    void forgedUploadsAreRefused_data();
    void forgedUploadsAreRefused();
    void expiredCredentialIsRefused();
    void credentialIsSingleUse_data();
    void credentialIsSingleUse();
    void concurrentUploadsOfOneSlot();
    void failedCallback_data();
    void failedCallback();
    void oversizedUploadIsRefusedBeforeItsBody();
    void oversizedBodyStillGetsItsAnswer();
    void uploadWithoutLengthIsRefused();
    void keepAliveServesSeveralRequests();
    void taskCreationIsChecked_data();
    void taskCreationIsChecked();
    void foreignTaskIsNotShown();
    void conversionAndResumedDownload();
    void taskRepliesSuggestThePace();
    void pollOfATaskAboutToEndWaitsForItsEnd();
    void badInputFailsItsTask_data();
    void badInputFailsItsTask();
    void slowConversionIsKilled();
    void restartKeepsTasksAndResults();
    void interruptedTaskRunsAgain();
    void stalledServiceKeepsItsTask();
    void expiredFilesAreDeleted();
    void servesAGivenCertificate();
    void unreachableDatabaseStopsTheStartWithoutItsPassword();
    void logsCarryNoSecret();
    void cleanupTestCase();

private:
    QString objectFile(const QString &key) const;
    bool startService(ServiceProcess &service, const QStringList &arguments);
    QString uploadPdf(ServiceClient &client, const QString &token, const QString &name, int pages);
    void remember(const QJsonObject &grant);

    QTemporaryDir mDir;
    TestDatabase mDatabase;
    std::unique_ptr<ServiceProcess> mService;
    std::unique_ptr<ServiceClient> mClient;
    QString mToken;
    QList<QByteArray> mSecrets;
};

namespace {

constexpr qint64 kMaxUpload = 1024 * 1024;

QList<QStringList> numberedPages(int count)
{
    QList<QStringList> pages;
    for (int i = 1; i <= count; ++i)
        pages.append({QStringLiteral("Page %1 of the test document").arg(i)});
    return pages;
}

} // namespace

void TestServiceApi::initTestCase()
{
    QVERIFY(mDir.isValid());
    QString error;
    QVERIFY2(mDatabase.start(&error), qPrintable(error));
    qInfo("Records on %s", qPrintable(mDatabase.name()));
    mService = std::make_unique<ServiceProcess>(mDir.filePath(QStringLiteral("data")));
    QVERIFY(startService(*mService, {QStringLiteral("--workers"), QStringLiteral("2"), QStringLiteral("--max-upload"),
                                     QString::number(kMaxUpload)}));
    mClient = std::make_unique<ServiceClient>(*mService);
    mToken = mClient->apiToken();
    QVERIFY(!mToken.isEmpty());
    mSecrets << mService->identityToken() << mToken.toLatin1();
}

QString TestServiceApi::objectFile(const QString &key) const
{
    return mService->dataFolder() + QStringLiteral("/objects/") + key.section(QLatin1Char('/'), -1);
}

bool TestServiceApi::startService(ServiceProcess &service, const QStringList &arguments)
{
    return service.start(arguments + mDatabase.serviceArguments(service.dataFolder()));
}

void TestServiceApi::remember(const QJsonObject &grant)
{
    mSecrets << grant.value(QStringLiteral("access_secret")).toString().toLatin1()
             << grant.value(QStringLiteral("security_token")).toString().toLatin1();
}

QString TestServiceApi::uploadPdf(ServiceClient &client, const QString &token, const QString &name, int pages)
{
    return client.upload(token, name, TestDocuments::pdf(numberedPages(pages)));
}

void TestServiceApi::readyInformation()
{
    const QJsonObject ready = QJsonDocument::fromJson(mService->readyLine()).object();
    QCOMPARE(ready.keys(), (QStringList{QStringLiteral("base_url"), QStringLiteral("ca_file"),
                                        QStringLiteral("identity_token"), QStringLiteral("pid")}));
    QVERIFY(
        QRegularExpression(QStringLiteral("^https://127\\.0\\.0\\.1:\\d+/api$")).match(mService->baseUrl()).hasMatch());
    const QString dataFolder = mService->dataFolder();
    const QString readyFile = mDatabase.nodeFolder(dataFolder) + QStringLiteral("/ready.json");
    QCOMPARE(QJsonDocument::fromJson(TestDocuments::read(readyFile)).object(), ready);
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    for (const QString &file : {readyFile.mid(dataFolder.size()), QStringLiteral("/identity_tokens"),
                                QStringLiteral("/tls/ca.key"), QStringLiteral("/tls/server.key")}) {
        const QFileDevice::Permissions permissions = QFileInfo(dataFolder + file).permissions();
        QCOMPARE(permissions & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), ownerOnly);
    }
    const ServiceClient::Reply health = mClient->get(QUrl(mService->baseUrl() + QStringLiteral("/health")));
    const QJsonObject healthData = health.json().value(QStringLiteral("data")).toObject();
    QCOMPARE(healthData.value(QStringLiteral("pid")).toInteger(), mService->pid());
    QCOMPARE(healthData.value(QStringLiteral("database")).toString(), QStringLiteral("ok"));
    QVERIFY(!healthData.value(QStringLiteral("node")).toString().isEmpty());
    QVERIFY(healthData.contains(QStringLiteral("running_tasks")));
}

void TestServiceApi::sessions_data()
{
    QTest::addColumn<QJsonObject>("parameters");
    QTest::addColumn<int>("status");
    QTest::newRow("known identity") << QJsonObject{{QStringLiteral("identity_token"),
                                                    QString::fromLatin1(mService->identityToken())}}
                                    << 1;
    QTest::newRow("unknown identity") << QJsonObject{{QStringLiteral("identity_token"), QStringLiteral("guess")}} << 0;
    QTest::newRow("prefix of the identity")
        << QJsonObject{{QStringLiteral("identity_token"), QString::fromLatin1(mService->identityToken().left(10))}}
        << 0;
    QTest::newRow("no identity") << QJsonObject{} << 0;
}

void TestServiceApi::sessions()
{
    QFETCH(QJsonObject, parameters);
    QFETCH(int, status);
    const QJsonObject reply = mClient->post(QStringLiteral("/sessions"), parameters).json();
    QCOMPARE(reply.value(QStringLiteral("status")), QJsonValue(status));
    const QString token = reply.value(QStringLiteral("data"))
                              .toObject()
                              .value(QStringLiteral("user"))
                              .toObject()
                              .value(QStringLiteral("api_token"))
                              .toString();
    QCOMPARE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(token).hasMatch(), status == 1);
    if (status == 1)
        mSecrets << token.toLatin1();
}

void TestServiceApi::tokensAreStoredHashed()
{
    const QJsonObject grant = mClient->authorize(mToken, QStringLiteral("a.pdf"));
    remember(grant);
    const QByteArray stored = mDatabase.storedBytes(mService->dataFolder());
    QVERIFY(!stored.isEmpty());
    QVERIFY(!stored.contains(mToken.toLatin1()));
    QVERIFY(!stored.contains(grant.value(QStringLiteral("security_token")).toString().toLatin1()));
}

void TestServiceApi::credentialsAreRandomAndScoped()
{
    const QJsonObject first = mClient->authorize(mToken, QStringLiteral("report.pdf"));
    const QJsonObject second = mClient->authorize(mToken, QStringLiteral("report.pdf"));
    remember(first);
    remember(second);
    QCOMPARE(first.value(QStringLiteral("endpoint")).toString(), QStringLiteral("127.0.0.1:%1").arg(mService->port()));
    const QString key =
        first.value(QStringLiteral("objects")).toObject().value(QStringLiteral("report.pdf")).toString();
    QVERIFY(!key.isEmpty());
    QVERIFY(!key.contains(QStringLiteral("report")));
    QVERIFY(key != second.value(QStringLiteral("objects")).toObject().value(QStringLiteral("report.pdf")).toString());
    QVERIFY(first.value(QStringLiteral("access_id")) != second.value(QStringLiteral("access_id")));
    const QJsonObject callback = first.value(QStringLiteral("callback_url")).toObject();
    QCOMPARE(callback.value(QStringLiteral("callbackBodyType")).toString(), QStringLiteral("application/json"));
    QVERIFY(callback.value(QStringLiteral("callbackUrl")).toString().startsWith(mService->origin() + QLatin1Char('/')));
    const QJsonObject refused =
        mClient
            ->post(QStringLiteral("/authentications"), {{QStringLiteral("api_token"), QStringLiteral("0123")},
                                                        {QStringLiteral("files"), QJsonArray{QStringLiteral("a.pdf")}}})
            .json();
    QCOMPARE(refused.value(QStringLiteral("status")), QJsonValue(0));
    QVERIFY(!refused.contains(QStringLiteral("data")));
}

void TestServiceApi::uploadIsStoredAndRecorded_data()
{
    QTest::addColumn<bool>("virtualHosted");
    QTest::addColumn<bool>("ossDate");
    QTest::newRow("path-style") << false << false;
    QTest::newRow("virtual-hosted") << true << false;
    QTest::newRow("dated by x-oss-date only") << false << true;
}

void TestServiceApi::uploadIsStoredAndRecorded()
{
    QFETCH(bool, virtualHosted);
    QFETCH(bool, ossDate);
    const QJsonObject grant = mClient->authorize(mToken, QStringLiteral("photo.png"));
    remember(grant);
    ServiceClient::Put put = mClient->putFor(grant, QStringLiteral("photo.png"));
    put.virtualHosted = virtualHosted;
    put.dateAsOssDate = ossDate;
    put.contentType = "image/png";
    const QByteArray content = TestDocuments::image("PNG", QSize(40, 30));
    const ServiceClient::Reply reply = mClient->send(put, content);
    QCOMPARE(reply.status, 200);
    const QJsonObject json = reply.json();
    QCOMPARE(json.value(QStringLiteral("status")), QJsonValue(1));
    QVERIFY(!json.value(QStringLiteral("data")).toObject().value(QStringLiteral("id")).toString().isEmpty());
    QCOMPARE(reply.header("ETag"),
             '"' + QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex().toUpper() + '"');
    QCOMPARE(TestDocuments::read(objectFile(put.key)), content);
}

void TestServiceApi::forgedUploadsAreRefused_data()
{
    QTest::addColumn<QString>("forgery");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("code");
    QTest::newRow("signature made up") << QStringLiteral("signature") << 403 << QByteArray("SignatureDoesNotMatch");
    QTest::newRow("signed with another secret")
        << QStringLiteral("secret") << 403 << QByteArray("SignatureDoesNotMatch");
    QTest::newRow("unknown access id") << QStringLiteral("id") << 403 << QByteArray("InvalidAccessKeyId");
    QTest::newRow("another grant's security token")
        << QStringLiteral("token") << 403 << QByteArray("InvalidSecurityToken");
    QTest::newRow("no security token") << QStringLiteral("no-token") << 403 << QByteArray("InvalidSecurityToken");
    QTest::newRow("credential used for another key") << QStringLiteral("key") << 403 << QByteArray("AccessDenied");
    QTest::newRow("date 20 minutes old") << QStringLiteral("old") << 403 << QByteArray("RequestTimeTooSkewed");
    QTest::newRow("date 20 minutes ahead") << QStringLiteral("ahead") << 403 << QByteArray("RequestTimeTooSkewed");
    QTest::newRow("x-oss-date 20 minutes old")
        << QStringLiteral("old-oss-date") << 403 << QByteArray("RequestTimeTooSkewed");
    QTest::newRow("other bucket") << QStringLiteral("bucket") << 404 << QByteArray("NoSuchBucket");
}

void TestServiceApi::forgedUploadsAreRefused()
{
    QFETCH(QString, forgery);
    const QJsonObject grant = mClient->authorize(mToken, QStringLiteral("x.pdf"));
    const QJsonObject other = mClient->authorize(mToken, QStringLiteral("y.pdf"));
    remember(grant);
    remember(other);
    ServiceClient::Put put = mClient->putFor(grant, QStringLiteral("x.pdf"));
    const ServiceClient::Put otherPut = mClient->putFor(other, QStringLiteral("y.pdf"));
    if (forgery == QLatin1String("signature"))
        put.signature = QByteArray(20, 'A').toBase64();
    else if (forgery == QLatin1String("secret"))
        put.accessSecret = otherPut.accessSecret;
    else if (forgery == QLatin1String("id"))
        put.accessId = "STS.NOSUCHID";
    else if (forgery == QLatin1String("token"))
        put.securityToken = otherPut.securityToken;
    else if (forgery == QLatin1String("no-token"))
        put.sendSecurityToken = false;
    else if (forgery == QLatin1String("key"))
        put.key = otherPut.key;
    else if (forgery == QLatin1String("old"))
        put.date = put.date.addSecs(-20 * 60);
    else if (forgery == QLatin1String("ahead"))
        put.date = put.date.addSecs(20 * 60);
    else if (forgery == QLatin1String("old-oss-date")) {
        put.dateAsOssDate = true;
        put.date = put.date.addSecs(-20 * 60);
    } else if (forgery == QLatin1String("bucket"))
        put.bucket = QStringLiteral("elsewhere");
    const ServiceClient::Reply reply = mClient->send(put, "%PDF-1.4 forged");
    QTEST(reply.status, "status");
    QTEST(reply.errorCode(), "code");
    QVERIFY(!QFileInfo::exists(objectFile(put.key)));
    QVERIFY(!QFileInfo::exists(objectFile(otherPut.key)));
    // The refusals left both grants usable by their rightful owner.
    QCOMPARE(mClient->send(mClient->putFor(grant, QStringLiteral("x.pdf")), "a").status, 200);
    QCOMPARE(mClient->send(otherPut, "b").status, 200);
}

void TestServiceApi::expiredCredentialIsRefused()
{
    const QJsonObject grant = mClient->authorize(mToken, QStringLiteral("late.pdf"));
    remember(grant);
    QVERIFY(mDatabase.exec(mService->dataFolder(),
                           QStringLiteral("UPDATE credentials SET expires = 1 WHERE access_id = '%1'")
                               .arg(grant.value(QStringLiteral("access_id")).toString())));
    const ServiceClient::Reply reply = mClient->send(mClient->putFor(grant, QStringLiteral("late.pdf")), "data");
    QCOMPARE(reply.status, 403);
    QCOMPARE(reply.errorCode(), QByteArray("SecurityTokenExpired"));
}

void TestServiceApi::credentialIsSingleUse_data()
{
    QTest::addColumn<bool>("firstWithCallback");
    QTest::addColumn<bool>("againWithCallback");
    QTest::newRow("with callbacks") << true << true;
    QTest::newRow("without callbacks") << false << false;
    QTest::newRow("stored without, again with a callback") << false << true;
}

void TestServiceApi::credentialIsSingleUse()
{
    QFETCH(bool, firstWithCallback);
    QFETCH(bool, againWithCallback);
    const QJsonObject grant = mClient->authorize(mToken, QStringLiteral("once.pdf"));
    remember(grant);
    ServiceClient::Put put = mClient->putFor(grant, QStringLiteral("once.pdf"));
    const QByteArray callback = put.callback;
    put.callback = firstWithCallback ? callback : QByteArray();
    QCOMPARE(mClient->send(put, "first").status, 200);
    put.callback = againWithCallback ? callback : QByteArray();
    const ServiceClient::Reply again = mClient->send(put, "second");
    QCOMPARE(again.status, 403);
    QCOMPARE(again.errorCode(), QByteArray("AccessDenied"));
    QCOMPARE(TestDocuments::read(objectFile(put.key)), QByteArray("first"));
}

void TestServiceApi::concurrentUploadsOfOneSlot()
{
    const QJsonObject grant = mClient->authorize(mToken, QStringLiteral("race.pdf"));
    remember(grant);
    ServiceClient::Put put = mClient->putFor(grant, QStringLiteral("race.pdf"));
    put.callback.clear();
    const QByteArray content(256 * 1024, 'r');
    QSslSocket first;
    first.setSslConfiguration(mClient->sslConfiguration());
    first.connectToHostEncrypted(QStringLiteral("127.0.0.1"), mService->port());
    QVERIFY(first.waitForEncrypted(10000));
    first.write(mClient->rawPutHead(put, content.size()) + content.left(1000));
    QVERIFY(first.waitForBytesWritten(10000));
    // The first upload has its part file once the service accepted its head.
    const QDir objects(mService->dataFolder() + QStringLiteral("/objects"));
    const QStringList parts = {put.key.section(QLatin1Char('/'), -1) + QStringLiteral(".part-*")};
    QTRY_VERIFY_WITH_TIMEOUT(!objects.entryList(parts, QDir::Files).isEmpty(), 10000);

    // A second PUT to the slot while the first is under way, with or without a callback.
    const ServiceClient::Reply meanwhile = mClient->send(put, "intruder");
    QCOMPARE(meanwhile.status, 409);
    QCOMPARE(meanwhile.errorCode(), QByteArray("UploadInProgress"));
    ServiceClient::Put withCallback = mClient->putFor(grant, QStringLiteral("race.pdf"));
    QCOMPARE(mClient->send(withCallback, "intruder").status, 409);

    first.write(content.mid(1000));
    QByteArray answer;
    const QDeadlineTimer deadline(20000);
    while (!answer.contains("\r\n\r\n") && !deadline.hasExpired() && first.state() == QAbstractSocket::ConnectedState) {
        first.waitForReadyRead(100);
        answer += first.readAll();
    }
    QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.constData());
    QCOMPARE(TestDocuments::read(objectFile(put.key)), content);
    QCOMPARE(mClient->send(withCallback, "late").status, 403);
    QCOMPARE(TestDocuments::read(objectFile(put.key)), content);
}

void TestServiceApi::failedCallback_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("code");
    const QString own = mService->origin() + QStringLiteral("/api/upload-callback");
    const QString body = QStringLiteral("{\"bucket\":${bucket},\"object\":${object},\"size\":${size}}");
    QTest::newRow("foreign address") << QStringLiteral("https://192.0.2.1/cb") << body << 203
                                     << QByteArray("CallbackFailed");
    QTest::newRow("own host, other path")
        << mService->origin() + QStringLiteral("/api/tasks") << body << 203 << QByteArray("CallbackFailed");
    QTest::newRow("plain http") << QString(own).replace(QStringLiteral("https:"), QStringLiteral("http:")) << body
                                << 203 << QByteArray("CallbackFailed");
    QTest::newRow("body names another object")
        << own << QStringLiteral("{\"bucket\":${bucket},\"object\":\"uploads/00000000000000000000000000000000\"}")
        << 203 << QByteArray("CallbackFailed");
    QTest::newRow("not a callback at all") << QString() << QString() << 400 << QByteArray("InvalidArgument");
}

void TestServiceApi::failedCallback()
{
    QFETCH(QString, url);
    QFETCH(QString, body);
    const QJsonObject grant = mClient->authorize(mToken, QStringLiteral("c.pdf"));
    remember(grant);
    ServiceClient::Put put = mClient->putFor(grant, QStringLiteral("c.pdf"));
    const ServiceClient::Put good = put;
    put.callback =
        url.isEmpty()
            ? QByteArray("not json").toBase64()
            : QJsonDocument(QJsonObject{{QStringLiteral("callbackUrl"), url},
                                        {QStringLiteral("callbackBody"), body},
                                        {QStringLiteral("callbackBodyType"), QStringLiteral("application/json")}})
                  .toJson(QJsonDocument::Compact)
                  .toBase64();
    const ServiceClient::Reply reply = mClient->send(put, "%PDF-1.4 callback");
    QTEST(reply.status, "status");
    QTEST(reply.errorCode(), "code");
    QVERIFY(!QFileInfo::exists(objectFile(put.key)));
    // Nothing was recorded, so the same credential still uploads the file.
    const ServiceClient::Reply retry = mClient->send(good, "%PDF-1.4 callback");
    QCOMPARE(retry.status, 200);
    QCOMPARE(retry.json().value(QStringLiteral("status")), QJsonValue(1));
}

void TestServiceApi::oversizedUploadIsRefusedBeforeItsBody()
{
    const QJsonObject grant = mClient->authorize(mToken, QStringLiteral("huge.pdf"));
    remember(grant);
    const ServiceClient::Put put = mClient->putFor(grant, QStringLiteral("huge.pdf"));
    // Only the head: a service that waited for the body would never answer.
    const QByteArray answer = mClient->raw(mClient->rawPutHead(put, 100 * kMaxUpload), 1, 10000);
    QVERIFY2(answer.startsWith("HTTP/1.1 400"), answer.constData());
    QVERIFY(answer.contains("<Code>EntityTooLarge</Code>"));
    QVERIFY(QDir(mService->dataFolder() + QStringLiteral("/objects"))
                .entryList({put.key.section(QLatin1Char('/'), -1) + QLatin1Char('*')}, QDir::Files)
                .isEmpty());
}

void TestServiceApi::oversizedBodyStillGetsItsAnswer()
{
    const QJsonObject grant = mClient->authorize(mToken, QStringLiteral("big.pdf"));
    remember(grant);
    const ServiceClient::Reply reply =
        mClient->send(mClient->putFor(grant, QStringLiteral("big.pdf")), QByteArray(2 * kMaxUpload, 'x'));
    QCOMPARE(reply.status, 400);
    QCOMPARE(reply.errorCode(), QByteArray("EntityTooLarge"));
}

void TestServiceApi::uploadWithoutLengthIsRefused()
{
    const QByteArray answer = mClient->raw("PUT /mirelune/uploads/x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 1, 10000);
    QVERIFY2(answer.startsWith("HTTP/1.1 411"), answer.constData());
    QVERIFY(answer.contains("<Code>MissingContentLength</Code>"));
}

void TestServiceApi::keepAliveServesSeveralRequests()
{
    const QByteArray body = "{\"identity_token\":\"nope\"}";
    const QByteArray requests = "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
                                "POST /api/sessions HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                                "Content-Length: " +
                                QByteArray::number(body.size()) + "\r\n\r\n" + body +
                                "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const QByteArray answers = mClient->raw(requests, 3, 10000);
    QCOMPARE(answers.count("HTTP/1.1 200 OK"), 2);
    QCOMPARE(answers.count("HTTP/1.1 401"), 1);
    QCOMPARE(answers.count("Connection: keep-alive"), 3);
}

void TestServiceApi::taskCreationIsChecked_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("status");
    // A second user uploads a file of their own.
    const QString stranger = mClient->apiToken();
    mSecrets << stranger.toLatin1();
    const QString mine = uploadPdf(*mClient, mToken, QStringLiteral("mine.pdf"), 1);
    const QString theirs = uploadPdf(*mClient, stranger, QStringLiteral("theirs.pdf"), 1);
    QTest::newRow("accepted") << mToken << QStringLiteral("pdf-to-text") << mine << 1;
    QTest::newRow("unknown service type") << mToken << QStringLiteral("pdf-to-fax") << mine << 0;
    QTest::newRow("service type case differs") << mToken << QStringLiteral("PDF-to-text") << mine << 0;
    QTest::newRow("unknown file") << mToken << QStringLiteral("pdf-to-text") << QStringLiteral("123") << 0;
    QTest::newRow("another user's file") << mToken << QStringLiteral("pdf-to-text") << theirs << 0;
    QTest::newRow("invalid api token") << QStringLiteral("0000") << QStringLiteral("pdf-to-text") << mine << 0;
}

void TestServiceApi::taskCreationIsChecked()
{
    QFETCH(QString, token);
    QFETCH(QString, type);
    QFETCH(QString, file);
    QFETCH(int, status);
    const ServiceClient::Reply reply = mClient->createTask(token, type, {file});
    const QJsonObject json = reply.json();
    QCOMPARE(json.value(QStringLiteral("status")), QJsonValue(status));
    QCOMPARE(!mClient->taskId(reply).isEmpty(), status == 1);
    if (status == 0)
        QVERIFY(!json.value(QStringLiteral("message")).toString().isEmpty());
}

void TestServiceApi::foreignTaskIsNotShown()
{
    const QString file = uploadPdf(*mClient, mToken, QStringLiteral("private.pdf"), 1);
    const QString task = mClient->taskId(mClient->createTask(mToken, QStringLiteral("pdf-to-text"), {file}));
    QVERIFY(!task.isEmpty());
    const QString stranger = mClient->apiToken();
    mSecrets << stranger.toLatin1();
    for (const QString &token : {stranger, QStringLiteral("nonsense")}) {
        const QJsonObject data = mClient->taskStatus(token, task).value(QStringLiteral("data")).toObject();
        QVERIFY(data.value(QStringLiteral("status")).toInt() < 0);
        QVERIFY(!data.value(QStringLiteral("errors")).toString().isEmpty());
        QVERIFY(!data.contains(QStringLiteral("target_file")));
    }
    const QJsonObject mine = mClient->waitForTask(mToken, task, 60000);
    QCOMPARE(mine.value(QStringLiteral("progress")).toInt(), 100);
}

void TestServiceApi::conversionAndResumedDownload()
{
    const QString file =
        mClient->upload(mToken, QStringLiteral("Quarterly report.pdf"),
                        TestDocuments::pdf({{QStringLiteral("Revenue grew"), QStringLiteral("Costs fell")}}));
    const QString task = mClient->taskId(
        mClient->createTask(mToken, QStringLiteral("pdf-to-text"), {file}, {{QStringLiteral("layout"), 1}}));
    QList<int> progress;
    const QJsonObject data = mClient->waitForTask(mToken, task, 60000, &progress);
    QCOMPARE(data.value(QStringLiteral("progress")).toInt(), 100);
    QVERIFY(std::is_sorted(progress.cbegin(), progress.cend()));
    QCOMPARE(data.value(QStringLiteral("status")).toInt(), 2);
    const QJsonObject target = data.value(QStringLiteral("target_file")).toObject();
    QCOMPARE(target.value(QStringLiteral("filename")).toString(), QStringLiteral("Quarterly report.txt"));
    const QUrl url(target.value(QStringLiteral("url")).toString());
    QVERIFY(QRegularExpression(QStringLiteral("^/download/[0-9a-f]{64}/")).match(url.path()).hasMatch());

    const ServiceClient::Reply whole = mClient->get(url);
    QCOMPARE(whole.status, 200);
    QVERIFY(whole.body.contains("Revenue grew"));
    QCOMPARE(whole.header("Content-Length").toLongLong(), whole.body.size());
    QVERIFY(whole.header("Content-Disposition").contains("filename*=UTF-8''Quarterly%20report.txt"));

    const ServiceClient::Reply rest = mClient->get(url, {{"Range", "bytes=5-"}});
    QCOMPARE(rest.status, 206);
    QCOMPARE(rest.body, whole.body.mid(5));
    QCOMPARE(rest.header("Content-Range"),
             "bytes 5-" + QByteArray::number(whole.body.size() - 1) + '/' + QByteArray::number(whole.body.size()));
    QCOMPARE(mClient->get(url, {{"Range", "bytes=99999-"}}).status, 416);

    QUrl guessed = url;
    guessed.setPath(QStringLiteral("/download/%1/x.txt").arg(QString(64, QLatin1Char('0'))));
    QCOMPARE(mClient->get(guessed).status, 404);
}

void TestServiceApi::taskRepliesSuggestThePace()
{
    // The service's defaults: a poll every 200 ms (sooner, down to 100 ms,
    // for a task likely done before), downloads all at once. A new task
    // likely done within the pace gets no poll hint: it is polled at once.
    const auto paced = [](const QJsonObject &data, int fastest, bool atOnce = false) {
        const int poll = data.value(QStringLiteral("poll_interval_ms")).toInt(-1);
        const bool pollOk = (atOnce && poll == -1) || (poll >= fastest && poll <= 200);
        return pollOk && data.value(QStringLiteral("download_stagger_ms")) == QJsonValue(0);
    };
    // Before and after a run of the kind has taught the service its time.
    for (int round = 0; round < 2; ++round) {
        const QString file = uploadPdf(*mClient, mToken, QStringLiteral("paced.pdf"), 1);
        const ServiceClient::Reply creation = mClient->createTask(mToken, QStringLiteral("pdf-to-text"), {file});
        const QJsonObject created = creation.json().value(QStringLiteral("data")).toObject();
        QVERIFY2(paced(created, 100, true), creation.body.constData());
        const QString task = mClient->taskId(creation);
        QVERIFY(paced(mClient->taskStatus(mToken, task).value(QStringLiteral("data")).toObject(), 100));
        const QJsonObject finished = mClient->waitForTask(mToken, task, 60000);
        QCOMPARE(finished.value(QStringLiteral("status")).toInt(), 2);
        // Nothing left to wait for: the configured pace.
        QVERIFY(paced(finished, 200));
    }
}

void TestServiceApi::pollOfATaskAboutToEndWaitsForItsEnd()
{
    // Once the service has timed a kind, a new task of it likely done within
    // the pace is to be polled at once, and that poll is answered when the
    // task ends: "finished" at once, where "running" would send the client
    // away for 100 ms or more. On a loaded machine a run may overrun the pace
    // and rightly get a hint, so the first learning round is followed by a
    // few more, of which one at least must be held.
    int held = 0;
    for (int round = 0; round < 6 && held == 0; ++round) {
        const QString file = uploadPdf(*mClient, mToken, QStringLiteral("held.pdf"), 1);
        const ServiceClient::Reply creation = mClient->createTask(mToken, QStringLiteral("pdf-to-text"), {file});
        const QString task = mClient->taskId(creation);
        const bool hinted =
            creation.json().value(QStringLiteral("data")).toObject().contains(QStringLiteral("poll_interval_ms"));
        QElapsedTimer clock;
        clock.start();
        const QJsonObject data = mClient->taskStatus(mToken, task).value(QStringLiteral("data")).toObject();
        const qint64 elapsed = clock.elapsed();
        if (round == 0 || hinted) {
            QCOMPARE(mClient->waitForTask(mToken, task, 60000).value(QStringLiteral("status")).toInt(), 2);
            continue;
        }
        // A conversion that overran the hold (a loaded machine) is told it runs, after the hold.
        const int status = data.value(QStringLiteral("status")).toInt();
        QVERIFY2(status == 2 || elapsed >= 100,
                 qPrintable(QStringLiteral("status %1 after %2 ms").arg(status).arg(elapsed)));
        ++held;
        if (status != 2)
            QCOMPARE(mClient->waitForTask(mToken, task, 60000).value(QStringLiteral("status")).toInt(), 2);
    }
    QVERIFY2(held == 1, "no task of a timed kind was told to poll at once");
}

void TestServiceApi::badInputFailsItsTask_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected"); // part of "errors"; empty: the task succeeds
    const QByteArray good = TestDocuments::pdf({{QStringLiteral("Locked text")}});
    const QString plain = mDir.filePath(QStringLiteral("plain.pdf"));
    const QString locked = mDir.filePath(QStringLiteral("locked.pdf"));
    TestDocuments::write(plain, good);
    TestDocuments::run(QStringLiteral("qpdf"),
                       {QStringLiteral("--encrypt"), QStringLiteral("open sesame"), QStringLiteral("owner"),
                        QStringLiteral("256"), QStringLiteral("--"), plain, locked});
    const QByteArray encrypted = TestDocuments::read(locked);
    QTest::newRow("empty") << QByteArray() << QString() << QStringLiteral("The file is empty");
    QTest::newRow("not a PDF") << QByteArray("hello, world") << QString() << QStringLiteral("not a PDF");
    QTest::newRow("damaged") << QByteArray("%PDF-1.4\n1 0 obj << /Type /Catalog") << QString()
                             << QStringLiteral("damaged");
    QTest::newRow("password missing") << encrypted << QString() << QStringLiteral("protected by a password");
    QTest::newRow("password wrong") << encrypted << QStringLiteral("guess")
                                    << QStringLiteral("password given for the PDF is wrong");
    QTest::newRow("password right") << encrypted << QStringLiteral("open sesame") << QString();
}

void TestServiceApi::badInputFailsItsTask()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, password);
    QFETCH(QString, expected);
    QVERIFY(content.isEmpty() || content.size() > 10);
    const QString file = mClient->upload(mToken, QStringLiteral("input.pdf"), content);
    QVERIFY(!file.isEmpty());
    const QString task =
        mClient->taskId(mClient->createTask(mToken, QStringLiteral("pdf-to-text"), {file}, {}, {password}));
    const QJsonObject data = mClient->waitForTask(mToken, task, 60000);
    if (expected.isEmpty()) {
        QCOMPARE(data.value(QStringLiteral("progress")).toInt(), 100);
        const QUrl url(data.value(QStringLiteral("target_file")).toObject().value(QStringLiteral("url")).toString());
        QVERIFY(mClient->get(url).body.contains("Locked text"));
        return;
    }
    QCOMPARE(data.value(QStringLiteral("status")).toInt(), -1);
    const QString errors = data.value(QStringLiteral("errors")).toString();
    QVERIFY2(errors.contains(expected), qPrintable(errors));
    QVERIFY(!errors.contains(password.isEmpty() ? QStringLiteral("\x01") : password));
}

void TestServiceApi::slowConversionIsKilled()
{
    ServiceProcess service(mDir.filePath(QStringLiteral("slow")));
    QVERIFY(startService(service, {QStringLiteral("--workers"), QStringLiteral("1"), QStringLiteral("--job-timeout"),
                                   QStringLiteral("1")}));
    ServiceClient client(service);
    const QString token = client.apiToken();
    const QString file = uploadPdf(client, token, QStringLiteral("long.pdf"), 300);
    const QString task = client.taskId(client.createTask(token, QStringLiteral("pdf-to-image"), {file},
                                                         {{QStringLiteral("format"), QStringLiteral("png")}}));
    const QJsonObject data = client.waitForTask(token, task, 60000);
    QCOMPARE(data.value(QStringLiteral("status")).toInt(), -1);
    QVERIFY2(data.value(QStringLiteral("errors")).toString().contains(QStringLiteral("longer than 1 seconds")),
             qPrintable(data.value(QStringLiteral("errors")).toString()));
    // The service goes on serving, and the job folder is gone.
    const QString small = uploadPdf(client, token, QStringLiteral("short.pdf"), 1);
    const QString next = client.taskId(client.createTask(token, QStringLiteral("pdf-to-text"), {small}));
    QCOMPARE(client.waitForTask(token, next, 60000).value(QStringLiteral("progress")).toInt(), 100);
    QVERIFY(QDir(mDatabase.nodeFolder(service.dataFolder()) + QStringLiteral("/jobs")).isEmpty());
    QVERIFY(service.stop());
}

void TestServiceApi::restartKeepsTasksAndResults()
{
    const QString data = mDir.filePath(QStringLiteral("restart"));
    auto service = std::make_unique<ServiceProcess>(data);
    QVERIFY(startService(*service, {QStringLiteral("--workers"), QStringLiteral("1")}));
    auto client = std::make_unique<ServiceClient>(*service);
    const QString token = client->apiToken();
    const QString done = client->taskId(client->createTask(token, QStringLiteral("pdf-to-text"),
                                                           {uploadPdf(*client, token, QStringLiteral("one.pdf"), 1)}));
    const QUrl result(client->waitForTask(token, done, 60000)
                          .value(QStringLiteral("target_file"))
                          .toObject()
                          .value(QStringLiteral("url"))
                          .toString());
    QVERIFY(result.isValid());
    QVERIFY(service->stop());

    // Second life: nothing converts, so a new task stays queued across the next restart.
    service = std::make_unique<ServiceProcess>(data);
    QVERIFY(startService(*service, {QStringLiteral("--workers"), QStringLiteral("0")}));
    client = std::make_unique<ServiceClient>(*service);
    QUrl moved = result;
    moved.setPort(service->port());
    QVERIFY(client->get(moved).body.contains("Page 1"));
    const QString queued = client->taskId(client->createTask(
        token, QStringLiteral("pdf-to-text"), {uploadPdf(*client, token, QStringLiteral("two.pdf"), 2)}));
    QVERIFY(!queued.isEmpty());
    QTest::qWait(500);
    const QJsonObject waiting = client->taskStatus(token, queued).value(QStringLiteral("data")).toObject();
    QCOMPARE(waiting.value(QStringLiteral("status")).toInt(), 0);
    QCOMPARE(waiting.value(QStringLiteral("progress")).toInt(), 0);
    QVERIFY(service->stop());

    service = std::make_unique<ServiceProcess>(data);
    QVERIFY(startService(*service, {QStringLiteral("--workers"), QStringLiteral("1")}));
    client = std::make_unique<ServiceClient>(*service);
    const QJsonObject finished = client->waitForTask(token, queued, 60000);
    QCOMPARE(finished.value(QStringLiteral("progress")).toInt(), 100);
    QCOMPARE(finished.value(QStringLiteral("target_file")).toObject().value(QStringLiteral("filename")).toString(),
             QStringLiteral("two.txt"));
    QVERIFY(service->stop());
}

void TestServiceApi::interruptedTaskRunsAgain()
{
    const QString data = mDir.filePath(QStringLiteral("interrupted"));
    auto service = std::make_unique<ServiceProcess>(data);
    QVERIFY(startService(*service, {QStringLiteral("--workers"), QStringLiteral("1")}));
    auto client = std::make_unique<ServiceClient>(*service);
    const QString token = client->apiToken();
    const int pages = 60;
    const QString task = client->taskId(client->createTask(
        token, QStringLiteral("pdf-to-image"), {uploadPdf(*client, token, QStringLiteral("many.pdf"), pages)},
        {{QStringLiteral("format"), QStringLiteral("jpg")}, {QStringLiteral("resize"), QStringLiteral("A4")}}));
    // One status per look: the state checked below is the one that ended the wait.
    QJsonObject state;
    const QDeadlineTimer deadline(scaledMs(60000));
    while (state.value(QStringLiteral("progress")).toInt() <= 20 && !deadline.hasExpired()) {
        QTest::qWait(50);
        state = client->taskStatus(token, task).value(QStringLiteral("data")).toObject();
    }
    QVERIFY2(state.value(QStringLiteral("progress")).toInt() > 20, QJsonDocument(state).toJson().constData());
    QCOMPARE(state.value(QStringLiteral("status")).toInt(), 1);
    QVERIFY(state.value(QStringLiteral("progress")).toInt() < 100);
    QVERIFY(service->stop());
    // The killed converter took nothing of its process group along into the next life.
    QVERIFY(TestDocuments::processes({data.toUtf8()}).isEmpty());

    service = std::make_unique<ServiceProcess>(data);
    QVERIFY(startService(*service, {QStringLiteral("--workers"), QStringLiteral("1")}));
    client = std::make_unique<ServiceClient>(*service);
    const QJsonObject finished = client->waitForTask(token, task, 120000);
    QCOMPARE(finished.value(QStringLiteral("progress")).toInt(), 100);
    const QString zip = mDir.filePath(QStringLiteral("many.zip"));
    QVERIFY(TestDocuments::write(
        zip, client
                 ->get(QUrl(
                     finished.value(QStringLiteral("target_file")).toObject().value(QStringLiteral("url")).toString()))
                 .body));
    const std::optional<QStringList> entries = TestDocuments::zipEntries(zip);
    QVERIFY(entries);
    QCOMPARE(entries->size(), pages);
    QVERIFY(service->stop());
}

void TestServiceApi::stalledServiceKeepsItsTask()
{
    // The whole service stops for longer than its lease (a paused machine);
    // back, it finds its own lease run out and the task claimable, while its
    // run of it goes on. That run carries on under the new claim: the task is
    // not started a second time on the free worker.
    const QString data = mDir.filePath(QStringLiteral("stalled"));
    ServiceProcess service(data);
    QVERIFY(startService(service, {QStringLiteral("--workers"), QStringLiteral("2"), QStringLiteral("--task-lease"),
                                   QStringLiteral("3")}));
    ServiceClient client(service);
    const QString token = client.apiToken();
    const QString task = client.taskId(client.createTask(token, QStringLiteral("pdf-to-image"),
                                                         {uploadPdf(client, token, QStringLiteral("long.pdf"), 60)},
                                                         {{QStringLiteral("format"), QStringLiteral("png")}}));
    QTRY_COMPARE_WITH_TIMEOUT(
        client.taskStatus(token, task).value(QStringLiteral("data")).toObject().value(QStringLiteral("status")).toInt(),
        1, 30000);
    QCOMPARE(::kill(pid_t(service.pid()), SIGSTOP), 0);
    QTest::qWait(4500);
    QCOMPARE(::kill(pid_t(service.pid()), SIGCONT), 0);
    const QJsonObject finished = client.waitForTask(token, task, 120000);
    QCOMPARE(finished.value(QStringLiteral("status")).toInt(), 2);
    QVERIFY(service.stop());
    QCOMPARE(service.errorOutput().count(QByteArray("task ").append(task.toLatin1()).append(" (pdf-to-image) started")),
             1);
    QCOMPARE(QDir(data + QStringLiteral("/results/") + task).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
}

void TestServiceApi::expiredFilesAreDeleted()
{
    const QString data = mDir.filePath(QStringLiteral("expiry"));
    auto service = std::make_unique<ServiceProcess>(data);
    QVERIFY(startService(*service, {QStringLiteral("--workers"), QStringLiteral("1")}));
    auto client = std::make_unique<ServiceClient>(*service);
    const QString token = client->apiToken();
    const QString file = uploadPdf(*client, token, QStringLiteral("old.pdf"), 1);
    const QString task = client->taskId(client->createTask(token, QStringLiteral("pdf-to-text"), {file}));
    QCOMPARE(client->waitForTask(token, task, 60000).value(QStringLiteral("progress")).toInt(), 100);
    QVERIFY(service->stop());
    QVERIFY(!QDir(data + QStringLiteral("/objects")).isEmpty());
    QVERIFY(!QDir(data + QStringLiteral("/results")).isEmpty());
    QVERIFY(mDatabase.exec(data, QStringLiteral("UPDATE files SET expires = 1")));
    QVERIFY(mDatabase.exec(data, QStringLiteral("UPDATE tasks SET expires = 1")));

    service = std::make_unique<ServiceProcess>(data);
    QVERIFY(startService(*service, {QStringLiteral("--workers"), QStringLiteral("1")}));
    client = std::make_unique<ServiceClient>(*service);
    QVERIFY(QDir(data + QStringLiteral("/objects")).isEmpty());
    QVERIFY(QDir(data + QStringLiteral("/results")).isEmpty());
    QCOMPARE(client->createTask(token, QStringLiteral("pdf-to-text"), {file}).json().value(QStringLiteral("status")),
             QJsonValue(0));
    QVERIFY(service->stop());
}

void TestServiceApi::servesAGivenCertificate()
{
    const TestCertificates &certificates = TestCertificates::instance();
    QVERIFY(certificates.isValid());
    const QString certificate = certificates.serverCertificateFile();
    ServiceProcess service(mDir.filePath(QStringLiteral("own-certificate")));
    // A key that is not the certificate's stops the start, with a message.
    QVERIFY(!startService(service, {QStringLiteral("--tls-cert"), certificate, QStringLiteral("--tls-key"),
                                    mService->dataFolder() + QStringLiteral("/tls/server.key")}));
    QVERIFY2(service.errorOutput().contains("does not belong"), service.errorOutput().constData());
    QVERIFY(startService(service, {QStringLiteral("--tls-cert"), certificate, QStringLiteral("--tls-key"),
                                   certificates.serverKeyFile(), QStringLiteral("--workers"), QStringLiteral("0")}));
    const QUrl health(service.baseUrl() + QStringLiteral("/health"));
    ServiceClient trusting(service);
    trusting.trust(certificates.caFile());
    QCOMPARE(trusting.get(health).status, 200);
    ServiceClient privateCaOnly(service);
    QCOMPARE(privateCaOnly.get(health).status, 0);
    QVERIFY(service.stop());
}

void TestServiceApi::unreachableDatabaseStopsTheStartWithoutItsPassword()
{
    // Port 1 on loopback refuses at once: the start fails, and says why without the password.
    ServiceProcess service(mDir.filePath(QStringLiteral("no-database")));
    QVERIFY(!service.start(
        {QStringLiteral("--database"), QStringLiteral("postgresql://mirelune:pa55-Word@127.0.0.1:1/records")}));
    QTRY_VERIFY_WITH_TIMEOUT(!service.isRunning(), 20000);
    const QByteArray errors = service.errorOutput();
    QVERIFY2(errors.contains("Cannot open the records postgresql://mirelune@127.0.0.1:1/records"), errors.constData());
    QVERIFY(!errors.contains("pa55-Word"));
}

void TestServiceApi::logsCarryNoSecret()
{
    QVERIFY(mService->stop());
    const QByteArray log = mService->errorOutput();
    QVERIFY(mSecrets.size() > 10);
    for (const QByteArray &secret : std::as_const(mSecrets)) {
        QVERIFY(!secret.isEmpty());
        QVERIFY2(!log.contains(secret), secret.constData());
    }
}

void TestServiceApi::cleanupTestCase()
{
    mClient.reset();
    mService.reset();
}

MIRELUNE_TEST_MAIN(TestServiceApi)
#include "tst_service_api.moc"
