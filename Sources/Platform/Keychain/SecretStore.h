#pragma once
// Passwords kept by the desktop's Secret Service (libsecret), one item per service and account.
// Without a session bus or a service a read finds nothing and a write fails; nothing is ever
// kept anywhere else.

#include <QByteArray>
#include <QString>
#include <optional>

namespace SecretStore {

struct Failure {
    QString message; // libsecret's, or why no service was asked
};

// The item's secret, or nothing when there is none or no service answers.
std::optional<QByteArray> read(const QString &service, const QString &account);

// Replaces the item's secret in place, so a failed write leaves the old one. Throws Failure.
// `collection` is an object path; empty means the default collection.
void write(const QString &service, const QString &account, const QString &label, const QByteArray &secret,
           const QString &collection = {});

// Removes the item; a missing item or service is no error.
void remove(const QString &service, const QString &account);

// Whether a session bus can be reached without starting one.
bool hasSessionBus();

} // namespace SecretStore
