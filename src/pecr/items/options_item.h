// The option block of a Pecr scale (data type 16): the same 256-byte
// parameter block and name/value file as on Hecr scales, with the family's
// own table, carried in Pecr frames. Byte 17 (DotCount) is also the price
// decimals the PLU items read back, so a download changes how later PLU
// prices travel. A download always replaces the whole block.
#pragma once

#include <cstdint>

#include "pecr/pecr_item.h"

namespace vk {

class TVKSDKPecrOptionsItem : public TVKSDKPecrCustomItem {
 public:
  static constexpr int32_t kBlockLen = 256;
  // The block is written with DataType 14 at this Addr and read with
  // DataType 108.
  static constexpr uint8_t kWriteType = 14;
  static constexpr uint16_t kWriteAddr = 20;
  static constexpr uint8_t kReadType = 108;

  using TVKSDKPecrCustomItem::TVKSDKPecrCustomItem;

  void DefineFields() override;
  void Create() override;
  bool GetDownSendData(int32_t Index, TVKBytes& Data) override;
  bool SetDownRecvData(int32_t Index, const TVKBytes& Data) override;
  bool GetUpSendData(int32_t Index, TVKBytes& Data) override;
  bool SetUpRecvData(int32_t Index, const TVKBytes& Data) override;

  static const TVKSDKRAMDefineInfo& Table();

 private:
  TVKBytesDynArray FImportDatas;
  // A file that gives no block fails the first request; nothing is sent.
  uint32_t FPendingError = 0, FPendingIndex = 0;
};

}  // namespace vk
