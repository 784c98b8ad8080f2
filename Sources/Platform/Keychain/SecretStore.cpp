// libsecret before Qt: GLib names a member "signals", which Qt defines as a macro.
#include <libsecret/secret.h>

#include <Keychain/SecretStore.h>

#include <QDir>
#include <QFileInfo>

namespace {

// Items are matched by these two attributes whatever schema wrote them, so that the
// `secret-tool` command reads and writes the same item.
const SecretSchema *schema()
{
    // Static because callers get a pointer to it. The entry with the null name ends the attribute
    // list.
    static const SecretSchema made = {
        "org.lorewick.Password",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &made;
}

// Builds the lookup table that read, write and remove hand to libsecret. It has no destroy
// functions and copies nothing: the values point into the caller's byte arrays, which must stay
// alive and unchanged until the table is released.
GHashTable *attributes(const QByteArray &service, const QByteArray &account)
{
    GHashTable *table = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(table, const_cast<char *>("service"), const_cast<char *>(service.constData()));
    g_hash_table_insert(table, const_cast<char *>("account"), const_cast<char *>(account.constData()));
    return table;
}

// Takes over the error: its message is copied before the error is freed, so the caller must not
// touch it again. A null error gives the fallback text.
QString taken(GError *error)
{
    const QString message = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown failure");
    if (error)
        g_error_free(error);
    return message;
}

} // namespace

namespace SecretStore {

bool hasSessionBus()
{
    // GLib would otherwise try to start a bus through dbus-launch, which may wait or open a window.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // With XDG_RUNTIME_DIR set to /run/user/1000 this looks for /run/user/1000/bus. Only existence
    // is tested; nothing connects.
    return !runtime.isEmpty() && QFileInfo(QDir(runtime).filePath(QStringLiteral("bus"))).exists();
}

std::optional<QByteArray> read(const QString &service, const QString &account)
{
    if (!hasSessionBus())
        return std::nullopt;
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    GHashTable *query = attributes(s, a);
    GError *error = nullptr;
    SecretValue *value = secret_password_lookupv_binary_sync(schema(), query, nullptr, &error);
    g_hash_table_unref(query);
    // The reason is dropped here, so a failed lookup and a missing item look the same to the
    // caller.
    if (error)
        g_error_free(error);
    if (!value)
        return std::nullopt;
    gsize length = 0;
    const gchar *bytes = secret_value_get(value, &length);
    // Copied by length, so zero bytes survive, and before the unref, since the bytes belong to the
    // value. An item with an empty secret gives an empty array, not nullopt.
    QByteArray secret(bytes, qsizetype(length));
    secret_value_unref(value);
    return secret;
}

void write(const QString &service, const QString &account, const QString &label, const QByteArray &secret,
           const QString &collection)
{
    if (!hasSessionBus())
        throw Failure{QStringLiteral("No session bus is running, so no keyring can be reached.")};
    const QByteArray s = service.toUtf8(), a = account.toUtf8(), l = label.toUtf8(), c = collection.toUtf8();
    GHashTable *query = attributes(s, a);
    SecretValue *value = secret_value_new(secret.constData(), secret.size(), "text/plain");
    GError *error = nullptr;
    const gboolean stored = secret_password_storev_binary_sync(schema(), query, c.isEmpty() ? SECRET_COLLECTION_DEFAULT : c.constData(),
                                                               l.constData(), value, nullptr, &error);
    secret_value_unref(value);
    g_hash_table_unref(query);
    // Thrown only after the value and the table are released, as neither frees itself; taken()
    // frees the error.
    if (!stored)
        throw Failure{taken(error)};
    if (error)
        g_error_free(error);
}

void remove(const QString &service, const QString &account)
{
    if (!hasSessionBus())
        return;
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    GHashTable *query = attributes(s, a);
    GError *error = nullptr;
    // The result is ignored because it is also false when nothing matched.
    secret_password_clearv_sync(schema(), query, nullptr, &error);
    g_hash_table_unref(query);
    if (error)
        g_error_free(error);
}

} // namespace SecretStore
