#include "platform/services.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <memory>
#include <system_error>

#include "platform/qt/screen_text.h"
#include "platform/system/system.h"

namespace vex::platform {
namespace {

// While a handler waits (a download), the window keeps painting and takes its
// close, but no other input: keys, clicks, the wheel and drops go nowhere. Kept
// for later, they would run as soon as the wait ends and overwrite what it
// reports; the window manager's close, which Qt counts as input too, must not
// wait out the download.
class InputHold final : public QObject {
public:
    // A filter on the application object sees an event before the widget it is meant for, so one
    // filter covers all windows.
    InputHold() { QCoreApplication::instance()->installEventFilter(this); }
    ~InputHold() override { QCoreApplication::instance()->removeEventFilter(this); }
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::InputMethod:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::ContextMenu:
            case QEvent::DragEnter:
            case QEvent::DragMove:
            case QEvent::Drop:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::TabletPress:
            case QEvent::TabletRelease:
                // True ends the event here. Paint, timer and close events take the default branch
                // and go on to their receivers.
                return true;
            default:
                return false;
        }
    }
};

// Leaves the deletion to Qt, since a reply may still have work under way when its owner lets go.
struct DeleteLater {
    void operator()(QObject* o) const { o->deleteLater(); }
};

// Proxy errors share the value of their direct counterparts. abort() also reports
// OperationCanceledError, but httpGet answers a cancelled request before it calls this, so here
// the code means a time-out.
HttpResult::Failure classify(QNetworkReply::NetworkError error) {
    using E = QNetworkReply::NetworkError;
    switch (error) {
        case E::NoError:
            return HttpResult::Failure::None;
        case E::ConnectionRefusedError:
        case E::ProxyConnectionRefusedError:
            return HttpResult::Failure::Refused;
        case E::HostNotFoundError:
        case E::ProxyNotFoundError:
            return HttpResult::Failure::HostNotFound;
        case E::TimeoutError:
        case E::ProxyTimeoutError:
        case E::OperationCanceledError:  // what the transfer time-out reports
            return HttpResult::Failure::Timeout;
        case E::TooManyRedirectsError:
            return HttpResult::Failure::TooManyRedirects;
        case E::RemoteHostClosedError:
        case E::ProxyConnectionClosedError:
        case E::TemporaryNetworkFailureError:
        case E::NetworkSessionFailedError:
            return HttpResult::Failure::Interrupted;
        default:
            return HttpResult::Failure::Other;
    }
}

}  // namespace

HttpResult httpGet(const std::string& url, std::chrono::milliseconds timeout, std::stop_token stop,
                   const HttpProgress& progress) {
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(QString::fromStdString(url)));
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(manager.get(request));

    HttpResult result;
    // The body is appended as it arrives, so a large page is held once, not twice.
    auto drain = [&] {
        if (!reply->isOpen()) return;
        if (result.body.empty()) {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > 0)
                reserveLarge(result.body, static_cast<std::size_t>(length.toLongLong()));
        }
        const QByteArray chunk = reply->readAll();
        result.body.append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
        // Told here, as the bytes come: Qt's downloadProgress keeps quiet for the
        // first tenth of a second, and says nothing of bytes that came then until
        // more come.
        if (progress && !chunk.isEmpty()) {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            progress(static_cast<std::int64_t>(result.body.size()),
                     length.isValid() ? length.toLongLong() : -1);
        }
    };
    QObject::connect(reply.get(), &QNetworkReply::readyRead, drain);
    QObject::connect(reply.get(), &QNetworkReply::redirected, [&] { result.body.clear(); });

    bool cancelled = false;
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Asked from this thread (the window's close), while the loop below runs.
        const std::stop_callback onStop(stop, [&] {
            cancelled = true;
            reply->abort();
        });
        if (!stop.stop_requested()) {
            const InputHold hold;
            loop.exec();
        }
    }
    if (cancelled || stop.stop_requested()) {
        HttpResult given;
        given.failure = HttpResult::Failure::Cancelled;
        return given;
    }
    drain();

    // A status outside 2xx says more than the error Qt derives from it.
    result.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool badStatus =
        result.httpStatus != 0 && (result.httpStatus < 200 || result.httpStatus > 299);
    if (reply->error() != QNetworkReply::TooManyRedirectsError && badStatus)
        result.failure = HttpResult::Failure::HttpStatus;
    else
        result.failure = classify(reply->error());
    if (!result.ok())
        std::string().swap(result.body);
    else
        result.contentType = reply->rawHeader(QByteArrayLiteral("Content-Type")).toStdString();
    return result;
}

HttpResult fetchBank(const BankSource& source, std::chrono::milliseconds timeout,
                     std::stop_token stop, const HttpProgress& progress) {
    if (source.kind == BankSource::Kind::Web)
        return httpGet(source.address, timeout, std::move(stop), progress);
    HttpResult result;
    QFile file(toQtPath(source.file));
    if (!file.open(QIODevice::ReadOnly)) {
        result.failure = HttpResult::Failure::NoFile;
        return result;
    }
    // Read in pieces: a file that is no regular file (a pipe) has no size to trust.
    if (file.size() > 0) reserveLarge(result.body, static_cast<std::size_t>(file.size()));
    char chunk[1 << 16];
    for (;;) {
        const qint64 n = file.read(chunk, sizeof chunk);
        if (n < 0) {
            result.failure = HttpResult::Failure::NoFile;  // a directory, say
            std::string().swap(result.body);
            return result;
        }
        if (n == 0) break;
        result.body.append(chunk, static_cast<std::size_t>(n));
    }
    return result;
}

std::filesystem::path programDirectory() {
    return fromQtPath(QCoreApplication::applicationDirPath());
}

// The installed program finds the model in its data directory (share/vexmora
// beside bin/, wherever the prefix is); one built and not installed, beside it.
std::filesystem::path readingModelDirectory() {
    const std::filesystem::path program = programDirectory();
    const std::filesystem::path installed =
        (program / VEX_INSTALLED_MODEL_DIRECTORY).lexically_normal();
    std::error_code error;
    if (std::filesystem::is_directory(installed, error)) return installed;
    return program;
}

std::filesystem::path bankDirectory() {
    const std::filesystem::path program = programDirectory();
    // access() also says no for a read-only file system, where root may not write either.
    if (::access(program.c_str(), W_OK) == 0) return program;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (cache.isEmpty() || !QDir().mkpath(cache)) return program;  // the save will say it failed
    // Done on every call that gets here, so a directory that already existed is narrowed to its
    // owner too.
    QFile::setPermissions(cache,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return fromQtPath(cache);
}

bool writeFile(const std::filesystem::path& path, std::string_view bytes) {
    QSaveFile file(toQtPath(path));
    // With the fallback, a directory that refuses the temporary file would have path itself
    // overwritten in place.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write may take fewer bytes than offered, so the loop goes on from done. Zero counts as
        // failure, or it could spin without progress.
        const qint64 n = file.write(bytes.data() + done, static_cast<qint64>(bytes.size() - done));
        if (n <= 0) {
            file.cancelWriting();
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return file.commit();
}

bool deleteFile(const std::filesystem::path& path) {
    // With an error code, remove reports trouble by returning false instead of throwing.
    std::error_code ec;
    return std::filesystem::remove(path, ec);
}

bool runCommandLine(const std::string& program, const std::string& argument) {
    const QString prog = QString::fromStdString(program);
    const QString arg = QString::fromStdString(argument);
    // QFileInfo takes prog as a path and does not search PATH. The list keeps arg a single
    // argument, even with spaces in it.
    if (QFileInfo(prog).isExecutable()) return QProcess::startDetached(prog, {arg});
    const QUrl url(arg, QUrl::StrictMode);
    if (url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https"))
        return QDesktopServices::openUrl(url);
    return false;
}

}  // namespace vex::platform
