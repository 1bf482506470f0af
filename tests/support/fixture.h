#pragma once

// The bytes of a fixture bank in tests/data/.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace vex::test {

inline QByteArray fixture(const QString& name) {
    QFile f(QStringLiteral(VEX_TEST_DATA "/") + name);
    if (!f.open(QIODevice::ReadOnly)) qFatal("missing fixture %s", qPrintable(name));
    return f.readAll();
}

}  // namespace vex::test
