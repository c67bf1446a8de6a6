#pragma once
// Bringing a store's file to its newest schema version through numbered steps in one transaction, with the
// version in "PRAGMA user_version", and the report of how it went.
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

class FMDatabase;

// How the schema of a store's file is brought to its newest version: numbered steps, each assuming the ones
// before it, run in one transaction with the version kept in "PRAGMA user_version".
struct SchemaPlan {
  // The store's word in the migration log lines: "Failed to query the <name> db storage version".
  std::string storeName;
  int newestVersion = 0;
  // Runs step `version` (1..newestVersion); true when every statement of the step succeeded. The step logs
  // its own failing statement.
  std::function<bool(FMDatabase& db, int version)> upgradeToVersion;
  // Optional: runs, and commits, when the file is already at the newest version or above (repairs).
  std::function<void(FMDatabase& db)> repairCurrent;
};

enum class MigrationOutcome {
  Pending,             // the migration block has not run yet
  NoDatabase,          // no queue over the file, or its transaction could not begin; nothing changed
  VersionUnknown,      // "PRAGMA user_version" gave no row; nothing changed
  Current,             // already at the newest version (repairs, if any, ran)
  Migrated,            // every needed step ran, the newest version was recorded and committed
  StepFailed,          // a step failed: everything was rolled back, the file keeps its version
  VersionWriteFailed,  // the version could not be recorded: everything was rolled back
  CommitFailed,        // the commit failed: everything was rolled back
};

const char* migrationOutcomeName(MigrationOutcome outcome);

struct MigrationReport {
  MigrationOutcome outcome = MigrationOutcome::Pending;
  int fromVersion = -1;       // the version read; -1 when it could not be read
  int version = -1;           // the version the file is at afterwards
  int failedStep = 0;         // the step that failed (StepFailed)
  std::vector<int> stepsRun;  // the steps that were started, in order
  std::string error;          // the database's last error when something failed

  bool succeeded() const {
    return outcome == MigrationOutcome::Current || outcome == MigrationOutcome::Migrated;
  }
};

// The migration block: run on the store's queue inside an exclusive transaction. `db` is nullptr when the
// transaction could not begin. Sets *rollback to undo everything unless the newest version was recorded
// (or nothing needed doing). A version is never recorded over a failed step.
MigrationReport runMigration(FMDatabase* db, const SchemaPlan& plan, bool* rollback);

// One statement of a schema step and the text logged before the database's last error when it fails
// ("Failed to create table X, error:"; empty to log the error alone).
struct SchemaStatement {
  const char* sql;
  const char* failureText;
};

// Runs the statements in order; at the first failure logs its line (under `caller`) and answers false.
bool runSchemaStatements(FMDatabase& db, const char* caller,
                         std::initializer_list<SchemaStatement> statements);
bool runSchemaStatements(FMDatabase& db, const char* caller, const std::vector<SchemaStatement>& statements);
