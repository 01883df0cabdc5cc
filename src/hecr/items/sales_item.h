// What a Hecr scale has sold: its sale records (data types 114 and 263) and
// three summary reports, per PLU (264), per group (265) and per department
// (266). All four only come up from the scale; the reports can also be
// cleared on it.
//
// Sale records are fetched under a transfer code the task draws at random.
// For 263 (unless the task's DataID is 1) the scale is then told which
// records the PC has taken (0x6030), and it drops them: that confirmation
// goes out only once every record is safely in the file, and the task
// succeeds only when the scale has acknowledged it.
#pragma once

#include "data/field_info.h"
#include "hecr/hecr_item.h"

namespace vk {

// The record layouts, for the field-table checks.
extern const TVKSDKRAMDefineInfo kSaleRecordTable;        // 128 bytes
extern const TVKSDKRAMDefineInfo kPLUReportTable;         // 64 bytes
extern const TVKSDKRAMDefineInfo kDepartmentReportTable;  // 32-byte slots
extern const TVKSDKRAMDefineInfo kGroupReportTable;       // 32-byte slots

inline constexpr uint16_t kHecrSaleConfirmCmd = 0x6030;

class TVKSDKHecrSaleRecordItem : public TVKSDKHecrCustomItem {
 public:
  using TVKSDKHecrCustomItem::TVKSDKHecrCustomItem;

  void Create() override;
  void DefineFields() override { FFields = kSaleRecordTable.Fields(); }
  bool GetUpSendData(int32_t Index, TVKBytes& Data) override;
  TVKSDKHecrRecvCheck SetUpRecvData(int32_t Index, const TVKBytes& Data) override;

  // The 6 data bytes of a request (and of the confirmation) for Index.
  static void RequestData(int32_t Index, int32_t RandomCode, uint8_t (&Out)[6]);

 private:
  // The end of the records has been seen: the confirmation is due (or was sent).
  bool FSendCompltetPackage = false;
  int32_t RandomCode = 0;
  uint16_t FCMD = 0;
  // The index of the confirmation request.
  int32_t FConfirmIndex = -1;
  // Ends the upload once every record is written: closes the file and
  // either reports 0 or leaves the confirmation due.
  TVKSDKHecrRecvCheck EndOfRecords();
};

// What the three reports share: the amount multiple, and clearing the
// report on the scale (one request, acknowledged with 800E).
class TVKSDKHecrReportItem : public TVKSDKHecrCustomItem {
 public:
  TVKSDKHecrReportItem(TVKSDKHecrProtocol* HecrProtocol, const TVKSDKRAMDefineInfo& Def)
      : TVKSDKHecrCustomItem(HecrProtocol), FDef(&Def) {}

  void Create() override;
  void DefineFields() override { FFields = FDef->Fields(); }
  bool GetDelSendData(int32_t Index, TVKBytes& Data) override;
  TVKSDKHecrRecvCheck SetDelRecvData(int32_t Index, const TVKBytes& Data) override;

 protected:
  // The Param of the clear request for Index.
  virtual uint16_t ClearParam(int32_t Index) const = 0;

  const TVKSDKRAMDefineInfo* FDef;
  int32_t FAmountMultiple = 1;
};

class TVKSDKHecrPLUReportItem : public TVKSDKHecrReportItem {
 public:
  explicit TVKSDKHecrPLUReportItem(TVKSDKHecrProtocol* HecrProtocol)
      : TVKSDKHecrReportItem(HecrProtocol, kPLUReportTable) {}

  bool GetUpSendData(int32_t Index, TVKBytes& Data) override;
  TVKSDKHecrRecvCheck SetUpRecvData(int32_t Index, const TVKBytes& Data) override;

 protected:
  uint16_t ClearParam(int32_t) const override { return 0x8000; }
};

// Department and group reports: a head of 8 slots, then one 32-byte slot
// per department (group) 1..99, numbered by position.
class TVKSDKHecrSlotReportItem : public TVKSDKHecrReportItem {
 public:
  using TVKSDKHecrReportItem::TVKSDKHecrReportItem;

  bool GetUpSendData(int32_t Index, TVKBytes& Data) override;
  TVKSDKHecrRecvCheck SetUpRecvData(int32_t Index, const TVKBytes& Data) override;

 protected:
  // The Param of the upload request for Index.
  virtual uint16_t UpParam(int32_t Index) const = 0;
  // True when a reply's Param must echo the request's.
  virtual bool ChecksUpParam() const = 0;
};

class TVKSDKHecrDepartmentReportItem : public TVKSDKHecrSlotReportItem {
 public:
  explicit TVKSDKHecrDepartmentReportItem(TVKSDKHecrProtocol* HecrProtocol)
      : TVKSDKHecrSlotReportItem(HecrProtocol, kDepartmentReportTable) {}

 protected:
  // Every department request is the same: the scale sends the next part.
  uint16_t UpParam(int32_t) const override { return 0x8000; }
  bool ChecksUpParam() const override { return false; }
  uint16_t ClearParam(int32_t Index) const override { return ParamOf(Index); }
};

class TVKSDKHecrGroupReportItem : public TVKSDKHecrSlotReportItem {
 public:
  explicit TVKSDKHecrGroupReportItem(TVKSDKHecrProtocol* HecrProtocol)
      : TVKSDKHecrSlotReportItem(HecrProtocol, kGroupReportTable) {}

 protected:
  uint16_t UpParam(int32_t Index) const override { return ParamOf(Index); }
  bool ChecksUpParam() const override { return true; }
  uint16_t ClearParam(int32_t) const override { return 0x8000; }
};

}  // namespace vk
