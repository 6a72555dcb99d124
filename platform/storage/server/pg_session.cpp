/*
 * Forwards each PgSession call unchanged to the PgConnection it owns, so the connection's type
 * stays out of the public header. The session adds no state or checks of its own.
 */
#include "platform/storage/server/pg_session.h"

#include "platform/storage/server/detail/pg_connection.h"

namespace tv::storage::server {

PgSession::PgSession(std::string conninfo, std::string origin)
    : c_(std::make_unique<PgConnection>(std::move(conninfo), std::move(origin))) {}
// The destructor is defined here, where PgConnection is a complete type, because std::unique_ptr
// needs the full type wherever it deletes.
PgSession::~PgSession() = default;

Status PgSession::open() { return c_->open(); }
std::string PgSession::serverLabel() const { return c_->serverLabel(); }
Status PgSession::exec(const std::string& sql, const PgParams& params, PgResult* out) {
    return c_->exec(sql, params, out);
}
Status PgSession::execScript(const std::string& sql) { return c_->execScript(sql); }
Status PgSession::prepare(const std::string& sql, int paramCount, PgStatement& st) {
    return c_->prepare(sql, paramCount, st);
}
Status PgSession::run(PgStatement& st, const PgParams& params, PgResult* out) { return c_->run(st, params, out); }
// Outside a unit, PgConnection::runGuarded behaves exactly like run, with no savepoint.
Status PgSession::runGuarded(PgStatement& st, const PgParams& params, PgResult* out) {
    return c_->runGuarded(st, params, out);
}
Status PgSession::beginUnit(std::chrono::milliseconds lockTimeout) { return c_->beginUnit(lockTimeout); }
Status PgSession::beginReadUnit() { return c_->beginReadUnit(); }
Status PgSession::commit() { return c_->commit(); }
void PgSession::rollback() { c_->rollback(); }
bool PgSession::inUnit() const { return c_->inUnit(); }

}  // namespace tv::storage::server
