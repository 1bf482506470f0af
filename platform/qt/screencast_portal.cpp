#include "platform/qt/screencast_portal.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QEventLoop>
#include <QGuiApplication>
#include <QObject>
#include <QScreen>
#include <QTimer>
#include <QVariantMap>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/qt/portal_signals.h"

namespace vex::platform {

namespace {

// Frame pixels per real pixel of the monitor, across and down.
std::pair<double, double> frameScale(const SharedMonitor& monitor, QSize frame) {
    // Where the desktop named no size, the frame has the monitor's real one.
    if (monitor.place.isEmpty()) return {1.0, 1.0};
    return {frame.width() / (monitor.place.width() * monitor.scale),
            frame.height() / (monitor.place.height() * monitor.scale)};
}

}  // namespace

QRect frameRectOf(const Rect& region, const SharedMonitor& monitor, QSize frame) {
    if (frame.isEmpty() || region.width <= 0 || region.height <= 0) return {};
    const auto [fx, fy] = frameScale(monitor, frame);
    const double left = (region.x - monitor.place.x()) * fx;
    const double top = (region.y - monitor.place.y()) * fy;
    const double right = (region.x + region.width - monitor.place.x()) * fx;
    const double bottom = (region.y + region.height - monitor.place.y()) * fy;
    const QRect rect(
        QPoint(static_cast<int>(std::floor(left)), static_cast<int>(std::floor(top))),
        QPoint(static_cast<int>(std::ceil(right)) - 1, static_cast<int>(std::ceil(bottom)) - 1));
    return rect.intersected(QRect(QPoint(0, 0), frame));
}

std::optional<ScreenPicture> regionOfFrame(const QImage& frame, const SharedMonitor& monitor,
                                           const Rect& region) {
    const QRect part = frameRectOf(region, monitor, frame.size());
    if (part.isEmpty()) return std::nullopt;
    QImage image = frame.copy(part).convertToFormat(QImage::Format_ARGB32);
    // Back to the region's real pixels where the frame's are others.
    const auto [fx, fy] = frameScale(monitor, frame.size());
    if (std::abs(fx - 1.0) > 1e-6 || std::abs(fy - 1.0) > 1e-6)
        image = image.scaled(std::max(1, static_cast<int>(std::lround(part.width() / fx))),
                             std::max(1, static_cast<int>(std::lround(part.height() / fy))),
                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    ScreenPicture picture;
    picture.width = image.width();
    picture.height = image.height();
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
    for (int y = 0; y < picture.height; ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        std::copy(line, line + picture.width,
                  picture.pixels.begin() + static_cast<std::ptrdiff_t>(y) * picture.width);
    }
    return picture;
}

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");
constexpr std::uint32_t kMonitorSource = 1;
// The desktop keeps the player's answer while this program runs, for the
// restore token it gives, which lives in this process only: nothing of it is
// stored between runs (persist mode 2 would have the desktop store it on disk).
constexpr std::uint32_t kPersistForTheRun = 1;

// A D-Bus structure of two ints, ("position" and "size" of a stream).
QPoint pairOf(const QVariant& value) {
    const QDBusArgument arg = value.value<QDBusArgument>();
    if (arg.currentType() != QDBusArgument::StructureType) return {};
    int a = 0, b = 0;
    arg.beginStructure();
    arg >> a >> b;
    arg.endStructure();
    return {a, b};
}

}  // namespace

class ScreenCastPortal::Impl {
public:
    explicit Impl(std::function<void()> changed)
        : bus_(QDBusConnection::sessionBus()),
          changed_(std::move(changed)),
          // An answer the desktop holds already, named by its token: the desktop
          // tests store one ahead, as no one can click the desktop's dialog there.
          restoreToken_(qEnvironmentVariable("VEX_SCREENCAST_RESTORE_TOKEN")) {
        // The desktop ended the sharing (the player stopped it from the
        // desktop's indicator): the next capture asks again, with the token.
        signals_.onClosed = [this] { post([this] { stop(); }); };
    }
    ~Impl() {
        changed_ = nullptr;  // the owner is going: no word back to it
        stop();
    }

    void setState(State s) {
        state_ = s;
        if (changed_) changed_();
        emit signals_.changed();
    }

    void start(const QString& parent) {
        if (state_ == State::Asking || state_ == State::Streaming) return;
        parent_ = parent;
        if (!session_.isEmpty() || loop_) stop();  // what is left of a refused or broken one
        if (!bus_.isConnected()) return setState(State::Failed);
        setState(State::Asking);
        QVariantMap options;
        const QString token = nextToken();
        options.insert(QStringLiteral("session_handle_token"), token);
        call(QStringLiteral("CreateSession"), {}, options, [this](const QVariantMap& results) {
            session_ = results.value(QStringLiteral("session_handle")).toString();
            if (session_.isEmpty()) return setState(State::Failed);
            bus_.connect(QString(), session_, kSession, QStringLiteral("Closed"), &signals_,
                         SLOT(closed(QVariantMap)));
            selectSources();
        });
    }

    void stop() {
        stopStream();
        signals_.onResponse = nullptr;
        if (!session_.isEmpty()) {
            bus_.disconnect(QString(), session_, kSession, QStringLiteral("Closed"), &signals_,
                            SLOT(closed(QVariantMap)));
            bus_.call(QDBusMessage::createMethodCall(kPortalService, session_, kSession,
                                                     QStringLiteral("Close")),
                      QDBus::Block, 5000);
            session_.clear();
        }
        if (!request_.isEmpty()) disconnectRequest();
        if (state_ != State::Idle) setState(State::Idle);
    }

    bool waitForFrame(int boundMs) {
        const auto done = [this] {
            return (state_ == State::Streaming && hasFrame()) || state_ == State::Refused ||
                   state_ == State::Failed || state_ == State::Idle;
        };
        if (done()) return state_ == State::Streaming;
        QEventLoop loop;
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&signals_, &PortalSignals::changed, &loop, [&] {
            if (done()) loop.quit();
        });
        bound.start(boundMs);
        if (!done()) loop.exec(QEventLoop::ExcludeUserInputEvents);
        return state_ == State::Streaming && hasFrame();
    }

    std::optional<std::pair<QImage, SharedMonitor>> newestFrame() const {
        const std::lock_guard lock(frameMutex_);
        if (frame_.isNull()) return std::nullopt;
        return std::pair{frame_, monitor_};
    }

    State state_ = State::Idle;

private:
    QString nextToken() { return QStringLiteral("vexmora%1").arg(++tokens_); }

    // The request object a call with this token answers on.
    QString requestPath(const QString& token) const {
        QString sender = bus_.baseService().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        return kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    }

    void disconnectRequest() {
        bus_.disconnect(QString(), request_, kRequest, QStringLiteral("Response"), &signals_,
                        SLOT(response(uint, QVariantMap)));
        request_.clear();
    }

    // Calls a portal method that answers through a request: subscribed to its
    // answer before the call, as the answer may come before the call returns.
    void call(const QString& method, QVariantList args, QVariantMap options,
              std::function<void(const QVariantMap&)> then) {
        if (!request_.isEmpty()) disconnectRequest();
        const QString token = nextToken();
        options.insert(QStringLiteral("handle_token"), token);
        request_ = requestPath(token);
        bus_.connect(QString(), request_, kRequest, QStringLiteral("Response"), &signals_,
                     SLOT(response(uint, QVariantMap)));
        signals_.onResponse = [this, then = std::move(then)](uint code,
                                                             const QVariantMap& results) {
            disconnectRequest();
            if (code == 1) return setState(State::Refused);  // the player cancelled
            if (code != 0) return setState(State::Failed);
            then(results);
        };
        QDBusMessage message =
            QDBusMessage::createMethodCall(kPortalService, kPortalPath, kScreenCast, method);
        args.append(options);
        message.setArguments(args);
        auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message), &signals_);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &signals_,
                         [this](QDBusPendingCallWatcher* w) {
                             w->deleteLater();
                             if (w->isError()) {
                                 signals_.onResponse = nullptr;
                                 disconnectRequest();
                                 setState(State::Failed);
                             }
                         });
    }

    void selectSources() {
        QVariantMap options;
        options.insert(QStringLiteral("types"), QVariant::fromValue(kMonitorSource));
        options.insert(QStringLiteral("multiple"), false);
        options.insert(QStringLiteral("persist_mode"), QVariant::fromValue(kPersistForTheRun));
        if (!restoreToken_.isEmpty())
            options.insert(QStringLiteral("restore_token"), restoreToken_);
        call(QStringLiteral("SelectSources"), {QVariant::fromValue(QDBusObjectPath(session_))},
             options, [this](const QVariantMap&) { startSession(); });
    }

    void startSession() {
        call(QStringLiteral("Start"), {QVariant::fromValue(QDBusObjectPath(session_)), parent_}, {},
             [this](const QVariantMap& results) {
                 // The desktop may give a new token each time: the newest is kept.
                 const QString token = results.value(QStringLiteral("restore_token")).toString();
                 if (!token.isEmpty()) restoreToken_ = token;
                 const QDBusArgument streams =
                     results.value(QStringLiteral("streams")).value<QDBusArgument>();
                 std::optional<std::uint32_t> node;
                 SharedMonitor monitor;
                 streams.beginArray();
                 while (!streams.atEnd()) {
                     std::uint32_t id = 0;
                     QVariantMap props;
                     streams.beginStructure();
                     streams >> id >> props;
                     streams.endStructure();
                     if (node) continue;  // one monitor is asked for
                     node = id;
                     const QPoint at = pairOf(props.value(QStringLiteral("position")));
                     const QPoint size = pairOf(props.value(QStringLiteral("size")));
                     monitor.place = QRect(at, QSize(size.x(), size.y()));
                 }
                 streams.endArray();
                 if (!node) return setState(State::Failed);
                 monitor.scale = scaleAt(monitor.place.topLeft());
                 openStream(*node, monitor);
             });
    }

    static double scaleAt(QPoint origin) {
        for (const QScreen* s : QGuiApplication::screens())
            if (s->geometry().topLeft() == origin) return s->devicePixelRatio();
        const QScreen* primary = QGuiApplication::primaryScreen();
        return primary ? primary->devicePixelRatio() : 1.0;
    }

    void openStream(std::uint32_t node, const SharedMonitor& monitor) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            kPortalService, kPortalPath, kScreenCast, QStringLiteral("OpenPipeWireRemote"));
        message.setArguments({QVariant::fromValue(QDBusObjectPath(session_)), QVariantMap()});
        const QDBusReply<QDBusUnixFileDescriptor> reply = bus_.call(message, QDBus::Block, 10000);
        if (!reply.isValid() || !reply.value().isValid()) return setState(State::Failed);
        {
            const std::lock_guard lock(frameMutex_);
            monitor_ = monitor;
            frame_ = QImage();
        }
        if (!startStream(::dup(reply.value().fileDescriptor()), node)) {
            stopStream();
            return setState(State::Failed);
        }
        setState(State::Streaming);
    }

    // ---- The PipeWire stream, on a thread of its own

    bool startStream(int fd, std::uint32_t node) {
        if (fd < 0) return false;
        pw_init(nullptr, nullptr);
        pwInit_ = true;
        loop_ = pw_thread_loop_new("vexmora-cast", nullptr);
        if (!loop_) {
            ::close(fd);
            return false;
        }
        context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
        if (!context_) {
            ::close(fd);
            return false;
        }
        if (pw_thread_loop_start(loop_) != 0) {
            ::close(fd);
            return false;
        }
        pw_thread_loop_lock(loop_);
        core_ = pw_context_connect_fd(context_, fd, nullptr, 0);  // takes the descriptor
        bool ok = core_ != nullptr;
        if (ok) {
            stream_ =
                pw_stream_new(core_, "vexmora",
                              pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                                "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
            ok = stream_ != nullptr;
        }
        if (ok) {
            static const pw_stream_events events = [] {
                pw_stream_events e{};
                e.version = PW_VERSION_STREAM_EVENTS;
                e.state_changed = &Impl::onStreamState;
                e.param_changed = &Impl::onParamChanged;
                e.process = &Impl::onProcess;
                return e;
            }();
            pw_stream_add_listener(stream_, &listener_, &events, this);
            std::uint8_t buffer[1024];
            spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
            spa_rectangle defSize{1280, 800}, minSize{1, 1}, maxSize{16384, 16384};
            spa_fraction defRate{0, 1}, minRate{0, 1}, maxRate{1000, 1};
            const spa_pod* params[1];
            params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
                &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
                SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
                SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
                SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,
                                       SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBx,
                                       SPA_VIDEO_FORMAT_RGBA),
                SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&defSize, &minSize, &maxSize),
                SPA_FORMAT_VIDEO_framerate,
                SPA_POD_CHOICE_RANGE_Fraction(&defRate, &minRate, &maxRate)));
            ok = pw_stream_connect(stream_, PW_DIRECTION_INPUT, node,
                                   static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT |
                                                                PW_STREAM_FLAG_MAP_BUFFERS),
                                   params, 1) == 0;
        }
        pw_thread_loop_unlock(loop_);
        return ok;
    }

    void stopStream() {
        if (loop_) pw_thread_loop_stop(loop_);
        if (stream_) {
            spa_hook_remove(&listener_);
            pw_stream_destroy(stream_);
            stream_ = nullptr;
        }
        if (core_) {
            pw_core_disconnect(core_);
            core_ = nullptr;
        }
        if (context_) {
            pw_context_destroy(context_);
            context_ = nullptr;
        }
        if (loop_) {
            pw_thread_loop_destroy(loop_);
            loop_ = nullptr;
        }
        if (pwInit_) {
            pw_deinit();
            pwInit_ = false;
        }
        const std::lock_guard lock(frameMutex_);
        frame_ = QImage();
        videoFormat_ = SPA_VIDEO_FORMAT_UNKNOWN;
        videoSize_ = {};
    }

    bool hasFrame() const {
        const std::lock_guard lock(frameMutex_);
        return !frame_.isNull();
    }

    // From the stream's thread to the program's: the state of the program's
    // objects changes there only.
    void post(std::function<void()> what) {
        QMetaObject::invokeMethod(&signals_, std::move(what), Qt::QueuedConnection);
    }

    static void onStreamState(void* data, pw_stream_state, pw_stream_state state, const char*) {
        auto* self = static_cast<Impl*>(data);
        if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED)
            self->post([self] {
                if (self->state_ == State::Streaming) {
                    self->stopStream();
                    self->setState(State::Failed);
                }
            });
    }

    static void onParamChanged(void* data, std::uint32_t id, const spa_pod* param) {
        auto* self = static_cast<Impl*>(data);
        if (!param || id != SPA_PARAM_Format) return;
        spa_video_info_raw info{};
        if (spa_format_video_raw_parse(param, &info) < 0) return;
        {
            const std::lock_guard lock(self->frameMutex_);
            self->videoFormat_ = info.format;
            self->videoSize_ =
                QSize(static_cast<int>(info.size.width), static_cast<int>(info.size.height));
        }
        // Buffers this process can read (no GPU memory), and the part of the
        // frame that holds the picture.
        std::uint8_t buffer[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        const spa_pod* params[2];
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
            SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
        params[1] = static_cast<const spa_pod*>(
            spa_pod_builder_add_object(&b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,
                                       SPA_PARAM_META_type, SPA_POD_Id(SPA_META_VideoCrop),
                                       SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_region))));
        pw_stream_update_params(self->stream_, params, 2);
    }

    static void onProcess(void* data) {
        auto* self = static_cast<Impl*>(data);
        pw_buffer* newest = nullptr;
        // Only the newest of the buffers waiting is read.
        while (pw_buffer* b = pw_stream_dequeue_buffer(self->stream_)) {
            if (newest) pw_stream_queue_buffer(self->stream_, newest);
            newest = b;
        }
        if (!newest) return;
        self->takeFrame(*newest->buffer);
        pw_stream_queue_buffer(self->stream_, newest);
    }

    void takeFrame(const spa_buffer& buffer) {
        const spa_data& d = buffer.datas[0];
        // A buffer without pixels: the desktop sent only the pointer's move.
        if (!d.data || !d.chunk || d.chunk->size == 0 || d.chunk->stride <= 0 ||
            (d.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED))
            return;
        spa_video_format format;
        QSize size;
        {
            const std::lock_guard lock(frameMutex_);
            format = videoFormat_;
            size = videoSize_;
        }
        QImage::Format qtFormat;
        switch (format) {
            case SPA_VIDEO_FORMAT_BGRx:
                qtFormat = QImage::Format_RGB32;
                break;
            case SPA_VIDEO_FORMAT_BGRA:
                qtFormat = QImage::Format_ARGB32;
                break;
            case SPA_VIDEO_FORMAT_RGBx:
                qtFormat = QImage::Format_RGBX8888;
                break;
            case SPA_VIDEO_FORMAT_RGBA:
                qtFormat = QImage::Format_RGBA8888;
                break;
            default:
                return;
        }
        const int stride = d.chunk->stride;
        const std::uint32_t bytes = std::min(d.chunk->size, d.maxsize - d.chunk->offset);
        // A line may hold more bytes than its pixels need.
        const int height =
            std::min(size.height(), static_cast<int>(bytes / static_cast<std::uint32_t>(stride)));
        const int width = std::min(size.width(), stride / 4);
        if (height <= 0 || width <= 0) return;
        const auto* pixels = static_cast<const uchar*>(d.data) + d.chunk->offset;
        const QImage view(pixels, width, height, stride, qtFormat);
        QRect picture(0, 0, width, height);
        if (auto* crop = static_cast<const spa_meta_region*>(
                spa_buffer_find_meta_data(&buffer, SPA_META_VideoCrop, sizeof(spa_meta_region))))
            if (spa_meta_region_is_valid(crop))
                picture = QRect(crop->region.position.x, crop->region.position.y,
                                static_cast<int>(crop->region.size.width),
                                static_cast<int>(crop->region.size.height))
                              .intersected(picture);
        // A copy of its own: the buffer goes back to the desktop right after.
        QImage copy = view.copy(picture);
        if (copy.format() != QImage::Format_RGB32 && copy.format() != QImage::Format_ARGB32)
            copy = copy.convertToFormat(QImage::Format_RGB32);
        bool first;
        {
            const std::lock_guard lock(frameMutex_);
            first = frame_.isNull();
            frame_ = std::move(copy);
        }
        if (first) post([this] { emit signals_.changed(); });
    }

    QDBusConnection bus_;
    std::function<void()> changed_;
    PortalSignals signals_;
    QString session_;
    QString request_;
    QString restoreToken_;  // for this run only
    QString parent_;        // the window the desktop's dialog belongs to
    int tokens_ = 0;

    bool pwInit_ = false;
    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_stream* stream_ = nullptr;
    spa_hook listener_{};

    mutable std::mutex frameMutex_;  // frame_, monitor_ and the video's, with the stream's thread
    QImage frame_;
    SharedMonitor monitor_;
    spa_video_format videoFormat_ = SPA_VIDEO_FORMAT_UNKNOWN;
    QSize videoSize_;
};

ScreenCastPortal::ScreenCastPortal(std::function<void()> changed)
    : d_(std::make_unique<Impl>(std::move(changed))) {}

ScreenCastPortal::~ScreenCastPortal() = default;

bool ScreenCastPortal::available() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage get = QDBusMessage::createMethodCall(
        kPortalService, kPortalPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get.setArguments({kScreenCast, QStringLiteral("AvailableSourceTypes")});
    // Activates the portal where D-Bus can; it answers at once after.
    const QDBusReply<QDBusVariant> reply = bus.call(get, QDBus::Block, 10000);
    return reply.isValid() && (reply.value().variant().toUInt() & kMonitorSource);
}

ScreenCastPortal::State ScreenCastPortal::state() const {
    return d_->state_;
}

void ScreenCastPortal::start(const QString& parent) {
    d_->start(parent);
}

void ScreenCastPortal::stop() {
    d_->stop();
}

bool ScreenCastPortal::waitForFrame(int boundMs) {
    return d_->waitForFrame(boundMs);
}

std::optional<std::pair<QImage, SharedMonitor>> ScreenCastPortal::newestFrame() const {
    return d_->newestFrame();
}

std::optional<ScreenPicture> ScreenCastPortal::grab(const Rect& region) const {
    const auto frame = d_->newestFrame();
    if (!frame) return std::nullopt;
    return regionOfFrame(frame->first, frame->second, region);
}

}  // namespace vex::platform
