// The station's password file, as the user has to see it when the server
// wants a password: where it is, the line it needs, its mode.
#include "platform/storage/detail/pgpass.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/storage/server/store_setting.h"

namespace tv::storage {

namespace {

// Where Debian's libpq looks for the server's socket when no host is named.
constexpr const char* kDefaultSocketFolder = "/var/run/postgresql";

// Puts a backslash before each ':' and '\' so the field reads back as one field of a password-file
// line; a host "a:b" becomes "a\:b".
std::string escaped(std::string_view field) {
    std::string out;
    for (char c : field) {
        if (c == ':' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// A line's fields, unescaped ('*' stays a wildcard).
bool lineMatches(const std::string& line, const std::string (&want)[4]) {
    std::string field;
    int i = 0;
    // Splits on unescaped ':' and unescapes each field as it goes (a backslash takes the next
    // character as it is), comparing each finished field with want[i]. The loop stops after the
    // fourth colon, so the password is never read. A line with fewer than four colons never
    // matches. With want {localhost,5432,talvor,ana}, "localhost:*:talvor:ana:x" matches through
    // the wildcard port.
    for (size_t k = 0; k < line.size() && i < 4; ++k) {
        const char c = line[k];
        if (c == '\\' && k + 1 < line.size()) {
            field += line[++k];
        } else if (c == ':') {
            if (field != "*" && field != want[i]) return false;
            ++i;
            field.clear();
        } else {
            field += c;
        }
    }
    return i == 4;
}

// Returns the value libpq settled on for `keyword` (from the string, the environment or its
// defaults), or "" when it has none, and frees the option array.
std::string option(PGconn* c, const char* keyword) {
    std::string v;
    PQconninfoOption* opts = PQconninfo(c);
    for (PQconninfoOption* o = opts; o != nullptr && o->keyword != nullptr; ++o)
        if (std::strcmp(o->keyword, keyword) == 0 && o->val != nullptr) v = o->val;
    if (opts != nullptr) PQconninfoFree(opts);
    return v;
}

}  // namespace

std::string passwordFileLine(std::string_view host, std::string_view port, std::string_view database,
                             std::string_view user, std::string_view password) {
    return escaped(host) + ":" + escaped(port) + ":" + escaped(database) + ":" + escaped(user) + ":" +
           std::string(password);
}

// Returns "" unless the server wanted a password this station lacked (missing) or rejected the one
// it sent (refused). Otherwise the answer names the source libpq took the password from, or what
// keeps the file from giving one.
std::string passwordHint(PGconn* c, const std::string& conninfo, const std::string& origin) {
    if (c == nullptr) return {};
    const bool missing = PQconnectionNeedsPassword(c) != 0;
    const bool refused = !missing && PQconnectionUsedPassword(c) != 0 &&
                         std::strstr(PQerrorMessage(c), "password authentication failed") != nullptr;
    if (!missing && !refused) return {};

    // The fields as libpq matches them: the default local socket is
    // "localhost", another socket's folder stands as it is.
    std::string host = PQhost(c) != nullptr ? PQhost(c) : "";
    // With no host named, or with the default socket folder, the file's line must say "localhost".
    if (host.empty() || host == kDefaultSocketFolder) host = "localhost";
    // Fills in "5432" when libpq reports no port, so the suggested line and the comparison in
    // lineMatches always have four fields.
    const std::string want[4] = {host, PQport(c) != nullptr ? PQport(c) : "5432", PQdb(c) != nullptr ? PQdb(c) : "",
                                 PQuser(c) != nullptr ? PQuser(c) : ""};
    // The password field is a placeholder the user replaces with the role's real password.
    const std::string line = passwordFileLine(want[0], want[1], want[2], want[3], "CONTRASEÑA");

    std::string file = option(c, "passfile");
    const char* home = std::getenv("HOME");
    std::string shown = file;
    // The file is shown as "~/.pgpass" when it is that file under HOME, so the message matches
    // what the user would type.
    if (home != nullptr && *home != '\0' && file == std::string(home) + "/.pgpass") shown = "~/.pgpass";
    if (file.empty()) shown = file = "~/.pgpass";
    const std::string chmod = "chmod 600 " + shown;

    const std::string whose =
        "(la contraseña del rol, la que dio scripts/server.sh; TALVOR_NEW_PASSWORD=1 da una nueva)";
    // The three refused cases are tested in libpq's order of precedence: the connection string's
    // password, then PGPASSWORD, then the file.
    if (refused && server::conninfoHasPassword(conninfo))
        // libpq takes the string's password before the variable and the file.
        return "El servidor no aceptó la contraseña que lleva " + (origin.empty() ? "la conexión" : origin) +
               " (password=) para " + want[3] + " en " + want[2] + ", que se usa antes que la de " + shown +
               ": corríjala allí, o quítela de allí y póngala en " + shown + " en la línea «" + line + "» " + whose +
               ".";
    const char* variable = std::getenv("PGPASSWORD");
    if (refused && variable != nullptr && *variable != '\0')
        return "El servidor no aceptó la contraseña de la variable de entorno PGPASSWORD para " + want[3] + " en " +
               want[2] + ", que se usa antes que la de " + shown + ": corríjala, o quite la variable y ponga la " +
               "contraseña en " + shown + " en la línea «" + line + "» " + whose + ".";
    if (refused)
        return "El servidor no aceptó la contraseña que " + shown + " tiene para " + want[3] + " en " + want[2] +
               ": corríjala en su línea «" + line + "» " + whose + ".";

    const std::string put = "ponga en " + shown + " la línea «" + line + "» (con la contraseña del rol " + want[3] +
                            ", la que dio scripts/server.sh)";
    struct stat st {};
    // A file that cannot be stat'ed is taken as missing, so the message asks for the line and mode
    // 0600.
    if (::stat(file.c_str(), &st) != 0)
        return "El servidor pide una contraseña y esta estación no la tiene: " + put +
               ", y deje el archivo legible solo por usted, modo 0600 (" + chmod + ").";
    // Any group or other permission bit counts. A 0644 file is reported as "0644", which libpq
    // refuses to read.
    if ((st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 0777));
        return "El servidor pide una contraseña y " + shown + " no se lee: tiene el modo " + mode +
               " y otros pueden leerlo; déjelo en 0600 (" + chmod + ") con la línea «" + line + "».";
    }
    std::ifstream in(file);
    std::string l;
    // A line matching host, port, database and user exists, yet the server still wanted a
    // password, so that line's password field supplies none.
    while (std::getline(in, l))
        if (lineMatches(l, want))
            return "El servidor pide una contraseña y la línea de " + shown +
                   " para este servidor no la da: póngala al final de «" + line + "».";
    // No line of the file matches this server's four fields.
    return "El servidor pide una contraseña y " + shown + " no tiene línea para este servidor: " + put +
           " (el archivo, en modo 0600: " + chmod + ").";
}

}  // namespace tv::storage
