// The option block of a Hecr scale (data type 16): one 256-byte parameter
// block in which every setting (locks, passwords, print switches, barcode
// types, tare behaviour...) has a fixed offset, carried as a name/value
// file. A download always replaces the whole block: settings the file does
// not name are sent as zero. An upload is one exchange, one line per
// setting in table order.
#pragma once

#include <cstdint>

#include "hecr/hecr_item.h"

namespace vk {

class TVKSDKHecrOptionsItem : public TVKSDKHecrCustomItem {
 public:
  static constexpr int32_t kBlockLen = 256;

  using TVKSDKHecrCustomItem::TVKSDKHecrCustomItem;

  void DefineFields() override;
  void Create() override;
  TLengthInfo GetLengthInfo() const override { return {kBlockLen, kBlockLen}; }
  bool GetDownSendData(int32_t Index, TVKBytes& Data) override;
  TVKSDKHecrRecvCheck SetDownRecvData(int32_t Index, const TVKBytes& Data) override;
  bool GetUpSendData(int32_t Index, TVKBytes& Data) override;
  TVKSDKHecrRecvCheck SetUpRecvData(int32_t Index, const TVKBytes& Data) override;

  static const TVKSDKRAMDefineInfo& Table();

 private:
  TVKBytesDynArray FImportDatas;
  // A file that gives no block fails the first request (so the host hears
  // the start first); nothing is sent.
  uint32_t FPendingError = 0, FPendingIndex = 0;
};

}  // namespace vk
