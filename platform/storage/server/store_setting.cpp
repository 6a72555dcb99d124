/*
 * Tells whether a path lies on a network file system, by walking up to a part of it that exists
 * and naming its statfs type, and words the Spanish refusal for such a place. It also checks a
 * libpq connection string: whether libpq parses it, whether it holds a non-empty password, and
 * whether the file keeping that password is open to group or others. Each check gives nullopt when
 * nothing is wrong, otherwise the words to show.
 */
#include "platform/storage/server/store_setting.h"

#include <libpq-fe.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <cctype>

namespace tv::storage::server {

std::optional<std::string> networkFileSystemName(long fsType) {
    // Only the low 32 bits are compared, so a type that a signed long carries sign-extended still
    // matches its case.
    switch (static_cast<unsigned long>(fsType) & 0xFFFFFFFFUL) {
    case 0x6969UL: return "NFS";
    case 0x517BUL:                         // smbfs
    case 0xFF534D42UL:                     // cifs
    case 0xFE534D42UL: return "SMB/CIFS";  // smb2
    case 0x564C: return "NCP";
    case 0x73757245UL: return "Coda";
    case 0x47504653UL: return "GPFS";
    case 0x6B414653UL: return "AFS";
    case 0x00C36400UL: return "Ceph";
    case 0x01161970UL: return "GFS2";
    case 0x0BD00BD0UL: return "Lustre";
    default: return std::nullopt;
    }
}

std::optional<std::string> networkFileSystemOf(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    if (ec) p = path;
    // A file not made yet goes where its folder is.
    while (!p.empty() && !std::filesystem::exists(p, ec)) {
        std::filesystem::path up = p.parent_path();
        // At the root, parent_path() gives the path back, so the climb stops there even when
        // nothing exists.
        if (up == p) break;
        p = up;
    }
    struct statfs s {};
    // When statfs fails, the path counts as local (nullopt).
    if (::statfs(p.c_str(), &s) != 0) return std::nullopt;
    return networkFileSystemName(static_cast<long>(s.f_type));
}

std::string networkShareText(const std::filesystem::path& db, const std::string& kind, std::string_view settingName) {
    return "El archivo " + db.string() + " está en una unidad de red (" + kind +
           "): allí no se puede compartir con seguridad entre varias máquinas y se podría dañar. "
           "Guarde las tablas en un servidor PostgreSQL: indique el servidor en el ajuste " +
           std::string(settingName) + ".";
}

bool conninfoHasPassword(const std::string& conninfo) {
    char* err = nullptr;
    PQconninfoOption* opts = PQconninfoParse(conninfo.c_str(), &err);
    if (err) PQfreemem(err);
    bool has = false;
    for (PQconninfoOption* o = opts; o && o->keyword; ++o)
        if (std::string_view(o->keyword) == "password" && o->val && *o->val) has = true;
    if (opts) PQconninfoFree(opts);
    return has;
}

std::optional<std::string> conninfoProblem(const std::string& conninfo, std::string_view settingName) {
    char* err = nullptr;
    PQconninfoOption* opts = PQconninfoParse(conninfo.c_str(), &err);
    if (err) PQfreemem(err);
    // Only whether libpq parsed the string matters here; its own error text is dropped unread.
    if (opts) {
        PQconninfoFree(opts);
        return std::nullopt;
    }
    std::string name(settingName);
    // The setting's name opens the sentence, so its first letter is capitalised ("la variable
    // TALVOR_SERVER" becomes "La variable TALVOR_SERVER").
    if (!name.empty()) name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name +
           " no se entiende como conexión con un servidor PostgreSQL: escríbalo como «host=almacen port=5432 "
           "dbname=talvor user=talvor», cada dato como nombre=valor, separados por espacios (un valor con espacios "
           "va entre comillas simples), o como postgresql://usuario@servidor:puerto/base";
}

std::optional<std::string> passwordExposure(const std::string& conninfo, const std::filesystem::path& file,
                                            std::string_view settingName) {
    if (!conninfoHasPassword(conninfo)) return std::nullopt;
    struct stat s {};
    // If stat fails, the file counts as exposed. Mode 0600 has no group or other bits, so it
    // passes; 0644 leaves 044, so it is refused.
    if (::stat(file.c_str(), &s) == 0 && (s.st_mode & (S_IRWXG | S_IRWXO)) == 0) return std::nullopt;
    return "El ajuste " + std::string(settingName) + " lleva la contraseña del servidor y el archivo " + file.string() +
           " lo pueden leer otros usuarios. Quite la contraseña del ajuste y guárdela en ~/.pgpass "
           "(permisos 0600), o deje el archivo solo para su dueño (chmod 600).";
}

}  // namespace tv::storage::server
