#pragma once

// What the desktop's ScreenCast portal says back: its answers come as D-Bus
// signals on a request or session object, which QtDBus delivers to slots only.

#include <QObject>
#include <QVariantMap>
#include <functional>

namespace vex::platform {

// The portal's answers come as signals on a request object; QtDBus delivers
// them to a slot only.
class PortalSignals final : public QObject {
    Q_OBJECT

public:
    std::function<void(uint, const QVariantMap&)> onResponse;
    std::function<void()> onClosed;

public slots:
    void response(uint code, const QVariantMap& results) {
        if (onResponse) {
            auto handler = std::move(onResponse);
            onResponse = nullptr;
            handler(code, results);
        }
    }
    void closed(const QVariantMap&) {
        if (onClosed) onClosed();
    }

signals:
    void changed();
};

}  // namespace vex::platform
