#pragma once
// The live cache ("live.db"), one for every account: the last category tree, hottest shows, shows per
// category and user and preview and subscribed programmes the live-show service returned.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "service/storage/base/BaseStorage.h"
#include "service/storage/live/LiveCategory.h"
#include "service/storage/live/LiveInfo.h"
#include "service/storage/live/ProgramInfo.h"

class FMResultSet;

// The live cache: the last lists the live-show service returned (category tree, hottest shows, shows per
// category and per user, preview and subscribed programmes), so the live hall can show something before a
// fresh answer arrives. One file for every account ("live.db", schema version 1). Unlike the other stores,
// reads wait for the database queue and return their list (call them from a background queue, never from
// the store's own); writes return at once and run in call order. A replacing save swaps the old list for
// the new one in one transaction: when any row is refused the old list stays.
class LivePublicStorage : public BaseStorage {
 public:
  using CategoryList = std::vector<std::shared_ptr<LiveCategory>>;
  using LiveList = std::vector<std::shared_ptr<LiveInfo>>;
  using ProgramList = std::vector<std::shared_ptr<ProgramInfo>>;

  static constexpr int kSchemaVersion = 1;
  static constexpr int64_t kPreviewProgramType = 101;
  static constexpr int64_t kSubscribedProgramType = 102;

  // Over "live.db" in the database directory.
  LivePublicStorage();
  explicit LivePublicStorage(const std::string& path);
  std::string className() const override { return "LivePublicStorage"; }

  // Every stored category in saved order (sub-categories included), each with its sub-categories.
  CategoryList queryCategory() const;
  // Replaces the categories with the tree `categories` (top categories, each with subCates).
  void saveCategory(const CategoryList& categories) const;
  void deleteCategory() const;

  LiveList queryHottestLives() const;
  void saveHottestLives(const LiveList& lives) const;
  void deleteHottestLives() const;

  // The shows of one category's list (not the hottest list, not a user's list).
  LiveList queryCategoryLives(int64_t cateId) const;
  void saveCategoryLives(const LiveList& lives, int64_t cateId) const;
  void deleteCategoryLives(int64_t cateId) const;

  LiveList queryMyLives(int64_t uid) const;
  void saveMyLives(const LiveList& lives, int64_t uid) const;
  void deleteMyLives(int64_t uid) const;

  // Appends the shows with that user id and hot mark; a refused show undoes the whole append.
  void saveLives(const LiveList& lives, int64_t uid, bool hot) const;

  ProgramList queryProgramByType(int64_t type, int64_t uid) const;
  // Appends the programmes to that list; a refused one undoes the whole append.
  void saveProgrames(const ProgramList& programs, int64_t type, int64_t uid) const;
  void deleteProgramByType(int64_t type, int64_t uid) const;

  ProgramList queryPreviewProgram() const;
  void savePreviewProgram(const ProgramList& programs) const;
  void deletePreviewProgram() const;
  ProgramList queryMySubscribeProgram(int64_t uid) const;
  void saveMySubscribeProgram(const ProgramList& programs, int64_t uid) const;
  void deleteMySubscribeProgram(int64_t uid) const;

  // Rows to records, by column position.
  static std::shared_ptr<LiveInfo> readLiveInfo(const FMResultSet& rs);
  static std::shared_ptr<ProgramInfo> readProgramInfo(const FMResultSet& rs);
  // The opening step's parts: drop the four tables (failures are expected on a new file), create them.
  static void deleteLiveTable(FMDatabase& db);
  static bool createLiveTable(FMDatabase& db);

 private:
  // Replaces the rows `deleteSql` selects with `lives` (or `programs`) in one transaction.
  void replaceLives(const char* caller, std::string deleteSql, std::vector<platform::Value> deleteArguments,
                    const LiveList& lives, int64_t uid, bool hot) const;
  void replacePrograms(const char* caller, const ProgramList& programs, int64_t type, int64_t uid) const;
};
