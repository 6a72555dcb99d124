/*
 * Picks where this station's tables live, from the TALVOR_SERVER variable or else the INI setting,
 * and records each setting's origin and file for the messages. The variable wins whenever it holds
 * more than blanks.
 */
#include "app/store_choice.h"

#include "platform/storage/server/store_setting.h"
#include "platform/types/text.h"

namespace tv::app {

StoreChoice ChooseStore(const std::optional<std::string>& setting, const char* variable,
                        const std::filesystem::path& iniFile) {
    StoreChoice c;
    if (variable != nullptr && !trim(variable).empty()) {
        // The variable lives in the environment of this run, no file.
        c.server = std::string(trim(variable));
        c.origin = "la variable " + std::string(kServerVariable);
        c.place = kServerVariable;
        c.refusal = storage::server::conninfoProblem(c.server, c.origin);
        return c;
    }
    if (!setting || trim(*setting).empty()) return c;
    c.server = std::string(trim(*setting));
    const std::string name = "[" + std::string(kServerSection) + "] " + std::string(kServerKey);
    c.origin = "el ajuste " + name + " de " + iniFile.string();
    c.place = iniFile.filename().string();
    c.refusal = storage::server::conninfoProblem(c.server, c.origin);
    // Only the INI setting is checked for a readable password, and only once its connection string
    // passes.
    if (!c.refusal) c.refusal = storage::server::passwordExposure(c.server, iniFile, name);
    return c;
}

}  // namespace tv::app
