/*
 * Turns PostgreSQL SQLSTATE codes and libpq messages into the storage layer's Status values, and
 * builds the Spanish texts that users see. statusForSqlState is the central mapping. Codes that
 * mean the session ended go through isConnectionLoss and sessionEndedReason into lostText. The
 * other builders word an unreachable server, a refused table creation, a commit whose outcome is
 * unknown, and a zero byte in text. keyIndexFromIndexName reads the key number back out of an
 * index name of the form tv_<table>_<n>. A duplicate-key Status carries that name as its detail.
 */
#include "platform/storage/server/detail/pg_errors.h"

#include <charconv>

namespace tv::storage::server {

namespace {

// libpq's messages end with a line break; the words alone read better.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\r')) s.remove_suffix(1);
    while (!s.empty() && (s.front() == ' ')) s.remove_prefix(1);
    return s;
}

}  // namespace

// Any code of class "08" counts, matched by its first two characters, and so do the listed 57P0x
// codes and 25P03. A code shorter than two characters never matches the class test, so an empty
// code gives false.
bool isConnectionLoss(std::string_view sqlstate) {
    return sqlstate.substr(0, 2) == "08" || sqlstate == "57P01" || sqlstate == "57P02" || sqlstate == "57P03" ||
           sqlstate == "57P04" || sqlstate == "57P05" || sqlstate == "25P03";
}

// Only the codes named here get their own sentence. Every other code, including the whole "08"
// class, gets an empty string, and statusForSqlState then uses the server's own message instead.
std::string sessionEndedReason(std::string_view sqlstate) {
    if (sqlstate == "25P03")
        return "el servidor cerró la sesión de esta estación porque se quedó detenida a medio guardar más tiempo "
               "del que el servidor espera";
    if (sqlstate == "57P05") return "el servidor cerró la sesión por llevar demasiado tiempo inactiva";
    if (sqlstate == "57P01")
        return "el servidor terminó la sesión (se detuvo o se reinició, o lo pidió un administrador)";
    if (sqlstate == "57P02") return "el servidor se reinició tras una falla";
    if (sqlstate == "57P03") return "el servidor está arrancando o deteniéndose";
    if (sqlstate == "57P04") return "la base de datos ya no existe en el servidor";
    return {};
}

// The detail is appended after ": " only if something is left once it is trimmed. A detail of only
// "\n" yields the bare sentence with no dangling colon.
std::string unreachableText(const std::string& server, std::string_view detail) {
    std::string t = "No se pudo conectar con el servidor de datos " + server;
    detail = trimmed(detail);
    if (!detail.empty()) t += ": " + std::string(detail);
    return t;
}

namespace {

// An identifier as SQL takes it, for the commands the text suggests.
std::string sqlName(const std::string& name) {
    // A name stays bare only if it is non-empty, does not start with a digit, and holds nothing
    // but lowercase ASCII letters, digits and '_'. Any other name is wrapped in double quotes with
    // each inner quote doubled, so My"T becomes "My""T" and an empty name becomes "".
    bool plain = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
    for (char c : name) plain = plain && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_');
    if (plain) return name;
    std::string q = "\"";
    for (char c : name) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

}  // namespace

// The checks run in a fixed order: a replica in recovery first, with no SQL suggested, then
// read-only, then a missing CREATE right, and last a generic refusal. The prose shows the raw
// names inside «»; only the suggested commands use the sqlName forms.
std::string makingRefusalText(const MakingRefusal& r) {
    const std::string tables = "las tablas del programa en el esquema «" + r.schema + "» con el rol «" + r.role + "»";
    if (r.inRecovery)
        return "El servidor de datos " + r.server +
               " es un servidor en espera (una réplica en recuperación), que solo deja leer: allí no se pueden crear " +
               tables +
               ". Apunte la estación al servidor principal (pida su dirección al administrador del servidor), o "
               "cree las tablas primero en el principal";
    const std::string db = sqlName(r.database), role = sqlName(r.role), schema = sqlName(r.schema);
    if (r.readOnly) {
        std::string where, undo;
        if (r.readOnlySource == "database") {
            where = "en la base de datos «" + r.database + "»";
            undo = "ALTER DATABASE " + db + " RESET default_transaction_read_only";
        } else if (r.readOnlySource == "user") {
            where = "en el rol «" + r.role + "»";
            undo = "ALTER ROLE " + role + " RESET default_transaction_read_only";
        } else if (r.readOnlySource == "database user") {
            where = "en el rol «" + r.role + "» para esa base de datos";
            undo = "ALTER ROLE " + role + " IN DATABASE " + db + " RESET default_transaction_read_only";
        } else if (r.readOnlySource == "configuration file") {
            where = "en la configuración del servidor";
            undo = "quitarlo de postgresql.conf y recargar la configuración";
        } else {
            where = "en la conexión de esta estación (options o la variable PGOPTIONS)";
        }
        std::string t = "El servidor de datos " + r.server + " no deja crear " + tables + ": la base de datos «" +
                        r.database + "» solo deja leer (default_transaction_read_only = on, puesto " + where + ")";
        if (undo.empty()) return t + ". Quite ese ajuste de la conexión";
        return t + ". Pida al administrador del servidor que la deje escribir (" + undo +
               "), como la deja scripts/server.sh";
    }
    if (!r.mayCreate) {
        std::string t = "El servidor de datos " + r.server + " no deja crear " + tables +
                        ": el rol no tiene permiso para crear tablas en ese esquema";
        // Only the schema spelled exactly "public" gets the extra note about the owner-only rule.
        if (r.schema == "public")
            t += " (desde PostgreSQL 15, en el esquema public solo puede crearlas el dueño de la base de datos)";
        return t + ". Pida al administrador del servidor que le dé ese permiso (GRANT CREATE ON SCHEMA " + schema +
               " TO " + role + ") o que haga al rol dueño de la base de datos «" + r.database + "» (ALTER DATABASE " +
               db + " OWNER TO " + role + "), como lo deja scripts/server.sh";
    }
    return "El servidor de datos " + r.server + " no deja crear " + tables +
           ": el rol no tiene permiso sobre alguna de ellas o sobre el esquema. Pida al administrador del servidor "
           "que las deje al rol, como las deja scripts/server.sh (la base de datos y sus tablas, del rol que usan "
           "las estaciones)";
}

std::string zeroByteText() { return "El texto tiene un carácter nulo (código 0), que no se puede guardar ni buscar"; }

std::string outcomeUnknownText(const std::string& server) {
    return "Se perdió la conexión con el servidor de datos " + server +
           " en el momento de guardar, y no se pudo saber si el servidor alcanzó a guardarlo. Antes de capturarlo "
           "otra vez, revise en la lista si quedó guardado";
}

// Reads like unreachableText, but the trimmed detail goes in parentheses and is dropped when
// empty.
std::string lostText(const std::string& server, std::string_view detail) {
    std::string t =
        "Se perdió la conexión con el servidor de datos " + server + "; lo que estaba a medias no se guardó";
    detail = trimmed(detail);
    if (!detail.empty()) t += " (" + std::string(detail) + ")";
    return t;
}

// The order of the tests matters. The specific codes are checked before the connection-loss group,
// and anything unmatched falls to the last return. The message is trimmed once here, and only the
// XX00x branch and the fallback use it directly.
Status statusForSqlState(std::string_view sqlstate, std::string_view message, std::string_view constraint,
                         const std::string& server) {
    message = trimmed(message);
    if (sqlstate == "23505") {
        // The same words as on the file; the index the server named is the
        // detail (keyIndexFromIndexName).
        Status st = Status::make(kCreatesDuplicateKey);
        // The constraint name is kept untouched so that keyIndexFromIndexName can parse it. For an
        // index named tv_client_2 it yields key 2.
        st.detail = std::string(constraint);
        return st;
    }
    if (sqlstate == "55P03" || sqlstate == "40001" || sqlstate == "40P01") return Status::make(kLockTimeout);
    if (sqlstate == "57014")
        return Status::make(kFileSystemError,
                            "El servidor de datos " + server +
                                " canceló la operación antes de terminarla: tardó más de lo que el servidor "
                                "permite a una consulta (statement_timeout), o la canceló un administrador");
    if (sqlstate == "22003")
        return Status::make(kFileSystemError, "Un número no cabe en su columna del servidor de datos " + server +
                                                  ": es más grande de lo que la columna guarda");
    if (sqlstate == "53100")
        return Status::make(kDiskFull, std::string(errorText(kDiskFull)) + " del servidor " + server);
    if (sqlstate == "25006" || sqlstate == "42501") return Status::make(kAccessDenied);
    if (sqlstate == "XX001" || sqlstate == "XX002") return Status::make(kKeyFileMustBeRebuilt, std::string(message));
    // The fixed reason from sessionEndedReason wins over the server's message. For a class-08 code
    // the reason is empty, so the trimmed message is used.
    if (isConnectionLoss(sqlstate)) {
        const std::string reason = sessionEndedReason(sqlstate);
        return Status::make(kConnectionLost, lostText(server, reason.empty() ? message : reason));
    }
    if (sqlstate == "22021" || sqlstate == "22P05")
        return Status::make(kFileSystemError, "Texto que no es UTF-8 válido: el servidor " + server + " no lo guarda");
    // An unmatched code with an empty message still names itself, as "SQLSTATE " followed by the
    // code.
    return Status::make(kFileSystemError,
                        message.empty() ? std::string("SQLSTATE ") + std::string(sqlstate) : std::string(message));
}

// With table "client" the prefix is "tv_client_". "tv_client_2" gives 2. "tv_client_" alone fails
// the length test, "tv_client_2a" fails because from_chars stops before the end, and an index of
// another table fails the prefix test; each of these returns -1.
int keyIndexFromIndexName(std::string_view indexName, std::string_view table) {
    const std::string prefix = "tv_" + std::string(table) + "_";
    if (indexName.size() <= prefix.size() || indexName.substr(0, prefix.size()) != prefix) return -1;
    std::string_view digits = indexName.substr(prefix.size());
    int k = -1;
    auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), k);
    if (ec != std::errc() || p != digits.data() + digits.size()) return -1;
    return k;
}

}  // namespace tv::storage::server
