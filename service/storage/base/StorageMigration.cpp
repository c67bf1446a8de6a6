/*
 * Brings a database from its recorded schema version to the newest one and reports the result.
 * runMigration reads the version, runs the missing steps through the plan's callback and writes
 * the new version last. It doesn't commit or undo anything itself: *rollback carries that decision
 * to the caller. The runSchemaStatements overloads are what a step uses to execute its SQL.
 */
#include "service/storage/base/StorageMigration.h"

#include "platform/core/Log.h"
#include "utils/database/FMDatabase.h"

const char* migrationOutcomeName(MigrationOutcome outcome) {
  switch (outcome) {
    case MigrationOutcome::Pending:
      return "pending";
    case MigrationOutcome::NoDatabase:
      return "no database";
    case MigrationOutcome::VersionUnknown:
      return "version unknown";
    case MigrationOutcome::Current:
      return "current";
    case MigrationOutcome::Migrated:
      return "migrated";
    case MigrationOutcome::StepFailed:
      return "step failed";
    case MigrationOutcome::VersionWriteFailed:
      return "version write failed";
    case MigrationOutcome::CommitFailed:
      return "commit failed";
  }
  // The switch has no default, so compilers that check enum switches can point out an outcome
  // without a name.
  return "unknown";
}

MigrationReport runMigration(FMDatabase* db, const SchemaPlan& plan, bool* rollback) {
  static const char* const kCaller = "runMigration";
  MigrationReport report;
  bool ignored = false;
  // With a fallback target, the code below can write *rollback without testing the pointer each
  // time.
  if (!rollback) rollback = &ignored;
  *rollback = false;
  const char* name = plan.storeName.c_str();
  if (!db) {
    logError(kCaller, "Failed to query the %s db storage version", name);
    report.outcome = MigrationOutcome::NoDatabase;
    return report;
  }

  auto rs = db->executeQuery("PRAGMA user_version");
  if (!rs || !rs->next()) {
    logError(kCaller, "Failed to query the %s db storage version", name);
    report.outcome = MigrationOutcome::VersionUnknown;
    report.error = db->lastErrorMessage();
    return report;
  }
  const int version = rs->intForColumnIndex(0);
  // The result is closed before repairs or schema steps use the same connection.
  rs->close();
  report.fromVersion = version;
  // Failure reports below keep this old version; only the success path overwrites it.
  report.version = version;

  // A file above the newest version, say 5 against 3, is left as it is, never downgraded.
  if (version >= plan.newestVersion) {
    if (plan.repairCurrent) plan.repairCurrent(*db);
    report.outcome = MigrationOutcome::Current;
    return report;
  }

  // From here on, anything short of recording the newest version undoes the whole opening.
  *rollback = true;
  // A file at version 1 with newest 3 skips step 1 and runs 2 and 3.
  for (int step = 1; step <= plan.newestVersion; ++step) {
    if (version >= step) continue;
    // Recorded before it runs, so a failing step is the last entry.
    report.stepsRun.push_back(step);
    if (!plan.upgradeToVersion || !plan.upgradeToVersion(*db, step)) {
      logError(kCaller, "Failed to upgrade the %s db storage to version %d", name, step);
      report.outcome = MigrationOutcome::StepFailed;
      report.failedStep = step;
      report.error = db->lastErrorMessage();
      return report;
    }
  }
  // Written only after the last step, so the stored number never runs ahead of the tables.
  if (!db->setUserVersion(plan.newestVersion)) {
    logError(kCaller, "Failed to update the %s db storage version to %d, error:%s", name, plan.newestVersion,
             db->lastErrorMessage().c_str());
    report.outcome = MigrationOutcome::VersionWriteFailed;
    report.error = db->lastErrorMessage();
    return report;
  }
  *rollback = false;
  report.outcome = MigrationOutcome::Migrated;
  report.version = plan.newestVersion;
  return report;
}

bool runSchemaStatements(FMDatabase& db, const char* caller, const std::vector<SchemaStatement>& statements) {
  // Stops at the first failure but undoes nothing; an empty list succeeds.
  for (const auto& s : statements) {
    if (!db.executeUpdate(s.sql)) {
      logError(caller, "%s%s", s.failureText, db.lastErrorMessage().c_str());
      return false;
    }
  }
  return true;
}

bool runSchemaStatements(FMDatabase& db, const char* caller,
                         std::initializer_list<SchemaStatement> statements) {
  return runSchemaStatements(db, caller, std::vector<SchemaStatement>(statements));
}
