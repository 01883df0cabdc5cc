/*
 * Maps a Hecr data type to the factory that builds its item and to the layout tables each factory
 * can use. ItemClassOf finds the data type's row, takes the shelf-system or the ordinary class
 * name from it, and scans kMakers with a string comparison. HecrItemMakers hands out the same
 * list, so the lookup and any caller walking the list see identical entries.
 */
#include "hecr/hecr_item_table.h"

#include <cstring>

#include "hecr/hecr_protocol.h"
#include "hecr/items/discount_item.h"
#include "hecr/items/hotkey_item.h"
#include "hecr/items/notes_item.h"
#include "hecr/items/options_item.h"
#include "hecr/items/plu_item.h"
#include "hecr/items/sales_item.h"
#include "hecr/items/tables.h"

namespace vk {

namespace {

// Layout(true, ...) returns the touch layout whatever the second flag is, so these three entries
// are every layout the hotkey item can pick.
const TVKSDKRAMDefineInfo* const kHotKeyTables[] = {&TVKSDKHecrHotKeyItem::Layout(false, false),
                                                     &TVKSDKHecrHotKeyItem::Layout(false, true),
                                                     &TVKSDKHecrHotKeyItem::Layout(true, false)};
const TVKSDKRAMDefineInfo* const kPluTables[] = {
    &TVKSDKHecrPLUItem::Layout(false, false), &TVKSDKHecrPLUItem::Layout(false, true),
    &TVKSDKHecrPLUItem::Layout(true, false), &TVKSDKHecrPLUItem::Layout(true, true)};

const TVKSDKRAMDefineInfo* const kDiscountTables[] = {&TVKSDKHecrDiscountItem::Table()};
const TVKSDKRAMDefineInfo* const kOptionTables[] = {&TVKSDKHecrOptionsItem::Table()};

// A fixed table that is nothing but its definition.
template <class Item, const TVKSDKRAMDefineInfo& Def>
std::unique_ptr<TVKSDKHecrCustomItem> MakeTable(TVKSDKHecrProtocol* HecrProtocol) {
  // Binding the definition as a template argument gives each fixed table a factory with the same
  // one-argument signature as MakeHecrItem<Item>, so both kinds fit a maker's Make slot.
  return MakeHecrItem<Item>(HecrProtocol, Def);
}
template <const TVKSDKRAMDefineInfo& Def>
constexpr const TVKSDKRAMDefineInfo* kOne[] = {&Def};

const TVKSDKHecrItemMaker kMakers[] = {
    {"TVKSDKHecrPLUItem", &MakeHecrItem<TVKSDKHecrPLUItem>, kPluTables},
    {"TVKSDKHecrUnitItem", &MakeTable<TVKSDKHecrTableItem, kUnitTable>, kOne<kUnitTable>},
    {"TVKSDKHecrDepartmentItem", &MakeTable<TVKSDKHecrTableItem, kDepartmentTable>, kOne<kDepartmentTable>},
    {"TVKSDKHecrHotKeyItem", &MakeHecrItem<TVKSDKHecrHotKeyItem>, kHotKeyTables},
    {"TVKSDKHecrNutritionElementItem", &MakeTable<TVKSDKHecrTableItem, kNutritionElementTable>,
     kOne<kNutritionElementTable>},
    {"TVKSDKHecrNutritionInfoItem", &MakeTable<TVKSDKHecrStreamItem, kNutritionInfoTable>, kOne<kNutritionInfoTable>},
    {"TVKSDKHecrDiscountItem", &MakeHecrItem<TVKSDKHecrDiscountItem>, kDiscountTables},
    {"TVKSDKHecrNotesItem", &MakeHecrItem<TVKSDKHecrNotesItem>, TVKSDKHecrNotesItem::Layouts()},
    {"TVKSDKHecrOptionsItem", &MakeHecrItem<TVKSDKHecrOptionsItem>, kOptionTables},
    {"TVKSDKHecrSaleRecordItem", &MakeHecrItem<TVKSDKHecrSaleRecordItem>, kOne<kSaleRecordTable>},
    {"TVKSDKHecrPLUReportItem", &MakeHecrItem<TVKSDKHecrPLUReportItem>, kOne<kPLUReportTable>},
    {"TVKSDKHecrGroupReportItem", &MakeHecrItem<TVKSDKHecrGroupReportItem>, kOne<kGroupReportTable>},
    {"TVKSDKHecrDepartmentReportItem", &MakeHecrItem<TVKSDKHecrDepartmentReportItem>, kOne<kDepartmentReportTable>},
};

}  // namespace

std::span<const TVKSDKHecrItemMaker> HecrItemMakers() { return kMakers; }

TVKSDKHecrItemClassRef ItemClassOf(int32_t DataType, bool IsShelfSystem) {
  const TVKDataTypeRow* row = DataTypeRow(ptHecr, DataType);
  // No row for the data type, or no class name for the chosen system, yields an empty reference.
  if (!row) return {};
  const char* name = IsShelfSystem ? row->ShelfItemClass : row->ItemClass;
  if (!name) return {};
  for (const auto& m : kMakers)
    if (std::strcmp(m.ClassName, name) == 0) return {name, m.Make};
  // A class name with no maker keeps its name but builds the unsupported item, which reports the
  // data type as unsupported instead of transferring it.
  return {name, &MakeHecrItem<TVKSDKHecrUnsupportedItem>};
}

bool TVKSDKHecrUnsupportedItem::isHandled(TVKSDKUDPClientClass*) {
  WriteDebug("Data type not supported by this library.");
  DoProgress(VKSDK_ERR_UNSUPPORTED, 0, 0);
  return true;
}

}  // namespace vk
