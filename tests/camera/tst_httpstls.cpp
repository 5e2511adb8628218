/*
 * Checks that the HTTP client verifies certificates when a camera redirects it to https, and that
 * it sends Basic credentials over TLS when Digest is offered only with an algorithm it lacks.
 * initTestCase writes a self-signed certificate and key for each of two loopback addresses into a
 * temporary folder. Each test starts a TTlsServer with one of them, and either points OpenSSL's
 * default trust file at a certificate through SSL_CERT_FILE or clears that variable. It then makes
 * requests with THttpClient. TTlsServer answers on its own thread and keeps the requests it read
 * for the test to inspect afterwards.
 */
#include "cameratest.h"
#include "httpclient.h"

#include <QTemporaryDir>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;

namespace {
// A key and a self-signed certificate for one IP address, valid for a day,
// written as PEM files.
bool writeCertificate(const QByteArray &address, const QString &certificatePath,
                      const QString &keyPath) {
    // An EC key on P-256 and an empty certificate, both freed on every return path by their
    // deleters.
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"),
                                                                  EVP_PKEY_free);
    const std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), X509_free);
    if (!key || !certificate)
        return false;
    X509 *x = certificate.get();
    // The version value 2 marks an X.509 v3 certificate, which the extensions added below need.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    // Valid from 60 seconds before now until a day after.
    X509_gmtime_adj(X509_getm_notBefore(x), -60);
    X509_gmtime_adj(X509_getm_notAfter(x), 24 * 60 * 60);
    X509_set_pubkey(x, key.get());
    X509_NAME *name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>(address.constData()), -1, -1,
                               0);
    // The issuer equals the subject and the same key signs below, so the certificate is
    // self-signed. That is the problem reported when it is not trusted.
    X509_set_issuer_name(x, name);
    X509V3_CTX context;
    // Both issuer and subject are this certificate, so the extensions are built against itself.
    X509V3_set_ctx(&context, x, x, nullptr, nullptr, 0);
    const QByteArray alternative = "IP:" + address;
    // CA:TRUE lets the certificate stand as its own trust anchor in SSL_CERT_FILE. The IP entry is
    // what the client's address check compares against, as the "IP address mismatch" row relies
    // on.
    for (const auto &[nid, value] :
         {std::pair{NID_basic_constraints, QByteArray("critical,CA:TRUE")},
          std::pair{NID_subject_alt_name, alternative}}) {
        X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.constData());
        if (!extension)
            return false;
        X509_add_ext(x, extension, -1);
        X509_EXTENSION_free(extension);
    }
    if (X509_sign(x, key.get(), EVP_sha256()) <= 0)
        return false;
    // Succeeds only when the file opened, the writer returned 1 and the file closed cleanly; the
    // file is closed even when the writer fails.
    const auto write = [](const QString &path, const auto &writer) {
        FILE *file = std::fopen(qPrintable(path), "w");
        const bool written = file && writer(file) == 1;
        return (file ? std::fclose(file) == 0 : false) && written;
    };
    return write(certificatePath, [x](FILE *file) { return PEM_write_X509(file, x); }) &&
           write(keyPath, [&key](FILE *file) {
               return PEM_write_PrivateKey(file, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
           });
}

// What the server answers a request with.
using TResponder = std::function<QByteArray(const QByteArray &request)>;

QByteArray Ok(const QByteArray &) {
    return "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
}

// An https server of the test's own on 127.0.0.1: it answers every request
// (200 unless told otherwise) and keeps what each request said.
class TTlsServer {
public:
    // Binds to loopback port 0 so the system picks a free port, and reads that port back with
    // getsockname. The serving thread starts last, once FPort is set.
    TTlsServer(const QString &certificate, const QString &key, TResponder responder = Ok)
        : FResponder(std::move(responder))
        , FContext(SSL_CTX_new(TLS_server_method()))
        , FListener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        SSL_CTX_use_certificate_file(FContext, qPrintable(certificate), SSL_FILETYPE_PEM);
        SSL_CTX_use_PrivateKey_file(FContext, qPrintable(key), SSL_FILETYPE_PEM);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(FListener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        getsockname(FListener, reinterpret_cast<sockaddr *>(&address), &length);
        FPort = ntohs(address.sin_port);
        listen(FListener, 4);
        FThread = std::thread(&TTlsServer::Serve, this);
    }
    // Serve sees the stop within one 20 ms poll. The listener and context are released only after
    // the thread has finished with them.
    ~TTlsServer() {
        FStop.store(true);
        FThread.join();
        ::close(FListener);
        SSL_CTX_free(FContext);
    }
    TTlsServer(const TTlsServer &) = delete;
    TTlsServer &operator=(const TTlsServer &) = delete;

    quint16 port() const { return FPort; }
    // The first request read, or an empty array when none came.
    QByteArray request() const {
        std::lock_guard locked(FLock);
        return FRequests.value(0);
    }
    QByteArrayList requests() const {
        std::lock_guard locked(FLock);
        return FRequests;
    }

private:
    // Serves connections one at a time. Each gets a TLS handshake, its request read up to the
    // blank line that ends the head, the responder's reply and a TLS shutdown. A request body is
    // never read.
    void Serve() {
        // Bounded: a few connections, each given at most a few seconds.
        for (int served = 0; served < 4 && !FStop.load();) {
            pollfd waiting{FListener, POLLIN, 0};
            // The 20 ms timeout makes the loop check FStop regularly while no client connects.
            if (poll(&waiting, 1, 20) != 1)
                continue;
            const int connection = accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            ++served;
            // Five-second receive and send timeouts keep a stalled client from holding the thread,
            // and with it the destructor's join.
            const timeval limit{5, 0};
            setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
            SSL *ssl = SSL_new(FContext);
            SSL_set_fd(ssl, connection);
            // A failed handshake, as when the client rejects the certificate, stores no request.
            if (SSL_accept(ssl) == 1) {
                QByteArray request;
                char buffer[1024];
                while (!request.contains("\r\n\r\n")) {
                    const int got = SSL_read(ssl, buffer, sizeof buffer);
                    if (got <= 0)
                        break;
                    request.append(buffer, got);
                }
                {
                    std::lock_guard locked(FLock);
                    // Stored under the lock, since request() and requests() read from the test's
                    // thread.
                    FRequests.append(QByteArray(request.constData(), request.size()));
                }
                const QByteArray reply = FResponder(request);
                SSL_write(ssl, reply.constData(), int(reply.size()));
                SSL_shutdown(ssl);
            }
            SSL_free(ssl);
            // Empties this thread's OpenSSL error queue, so a failed connection leaves nothing
            // behind for the next.
            ERR_clear_error();
            ::close(connection);
        }
    }

    const TResponder FResponder;
    SSL_CTX *const FContext;
    const int FListener;
    quint16 FPort = 0;
    std::atomic<bool> FStop{false};
    mutable std::mutex FLock;
    QByteArrayList FRequests;
    std::thread FThread;
};
} // namespace

// An http camera that redirects to https: certificates checked, the
// trusted ones found where OpenSSL looks by default.
class TestHttpsRedirect : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void certificateIsChecked_data();
    void certificateIsChecked();
    void basicOverTlsWhereDigestIsOffered();

private:
    // Holds the certificates and keys every test uses; it is removed with the test object.
    QTemporaryDir FFolder;
};

void TestHttpsRedirect::initTestCase() {
    QVERIFY(FFolder.isValid());
    // A self-signed certificate each for two loopback addresses, made here.
    for (const QByteArray &address : {QByteArray("127.0.0.1"), QByteArray("127.0.0.2")}) {
        const QString name = QString::fromLatin1(address);
        QVERIFY(writeCertificate(address, FFolder.filePath(name + u".pem"_s),
                                 FFolder.filePath(name + u".key"_s)));
    }
}

void TestHttpsRedirect::certificateIsChecked_data() {
    QTest::addColumn<QString>("certifies"); // the address the server's certificate is for
    QTest::addColumn<bool>("trusted");      // whether that certificate is a trusted one
    QTest::addColumn<QString>("problem");   // empty: success
    QTest::newRow("untrusted") << u"127.0.0.1"_s << false << u"self-signed certificate"_s;
    QTest::newRow("trusted") << u"127.0.0.1"_s << true << QString();
    QTest::newRow("for another address") << u"127.0.0.2"_s << true << u"IP address mismatch"_s;
}

void TestHttpsRedirect::certificateIsChecked() {
    QFETCH(QString, certifies);
    QFETCH(bool, trusted);
    QFETCH(QString, problem);
    const QString certificate = FFolder.filePath(certifies + u".pem"_s);
    // Set before any thread of the test's runs: OpenSSL reads it when the
    // client makes its context, on its first https request.
    if (trusted)
        qputenv("SSL_CERT_FILE", certificate.toLocal8Bit());
    else
        qunsetenv("SSL_CERT_FILE");

    TTlsServer secure(certificate, FFolder.filePath(certifies + u".key"_s));
    const QByteArray secureHost = "127.0.0.1:" + QByteArray::number(secure.port());
    TFakeCamera camera;
    // The fake camera answers the first request with a redirect to the TLS server, so the https
    // connection comes only from following it.
    camera.queueAnswer(TFakeAnswer::redirect(302, "https://" + secureHost + "/secure?x"));
    THttpClient client;
    const THttpOutcome outcome = client.Get(camera.url(u"/cgi-bin/start"_s));
    // Required in every row, failures included; the error then tells success from the certificate
    // problem.
    QVERIFY(outcome.answered);
    if (problem.isEmpty()) {
        QCOMPARE(outcome.error, std::nullopt);
        const QByteArray request = secure.request();
        // The redirect's path and query are requested, and Host names the https server with its
        // port.
        QVERIFY2(request.startsWith("GET /secure?x HTTP/1.1\r\n"), request.constData());
        QVERIFY(request.contains(QByteArray("\r\nHost: " + secureHost + "\r\n")));
    } else {
        QCOMPARE(outcome.error, u"Connect to %1 failed: SSL certificate problem: %2"_s.arg(
                                    QString::fromLatin1(secureHost), problem));
    }
}

void TestHttpsRedirect::basicOverTlsWhereDigestIsOffered() {
    const QString certificate = FFolder.filePath(u"127.0.0.1.pem"_s);
    qputenv("SSL_CERT_FILE", certificate.toLocal8Bit());
    const QByteArray basic =
        "Authorization: Basic " + QByteArray("operator:pw").toBase64() + "\r\n";
    // Digest of an algorithm the client lacks, and Basic: over a checked TLS
    // connection nobody on the path reads the password, so Basic may go.
    TTlsServer secure(certificate, FFolder.filePath(u"127.0.0.1.key"_s),
                      [basic](const QByteArray &request) {
                          if (request.contains(basic))
                              return Ok(request);
                          return QByteArray("HTTP/1.1 401 Unauthorized\r\n"
                                            "WWW-Authenticate: Digest realm=\"cam\", nonce=\"n\", "
                                            "qop=\"auth\", algorithm=SHA-512-256\r\n"
                                            "WWW-Authenticate: Basic realm=\"cam\"\r\n"
                                            "Content-Length: 0\r\n\r\n");
                      });
    TCameraLogin login;
    login.SetUser(u"operator"_s);
    login.SetPassword(u"pw"_s);
    THttpClient client(nullptr, &login);
    const QString url = u"https://127.0.0.1:%1/cgi-bin/x"_s.arg(secure.port());
    // Two requests on one client. The first is answered 401 and retried with Basic, and the second
    // sends Basic at once, so the server sees three requests in all.
    QCOMPARE(client.Get(url).error, std::nullopt);
    QCOMPARE(client.Get(url).error, std::nullopt);
    const QByteArrayList requests = secure.requests();
    QCOMPARE(requests.size(), 3);
    QVERIFY(!requests[0].contains("Authorization"));
    QVERIFY(requests[1].contains(basic));
    QVERIFY(requests[2].contains(basic));
}

QTEST_GUILESS_MAIN(TestHttpsRedirect)
#include "tst_httpstls.moc"
