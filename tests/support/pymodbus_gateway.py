#!/usr/bin/python3
# A Modbus TCP server nobody here wrote (pymodbus), standing in for a gateway with units 1 and
# 2 behind it: every holding register of each unit is 0 except its monitor block, which holds
# unit * 100 + i at 0x7001 + i. Serves 127.0.0.1:PORT until killed; prints "ready" once
# listening. Units it does not have get no answer, as behind a gateway on a quiet bus.
import asyncio
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server import StartAsyncTcpServer


def context():
    slaves = {}
    for unit in (1, 2):
        registers = ModbusSequentialDataBlock(0, [0] * 65536)
        registers.setValues(0x7001, [unit * 100 + i for i in range(16)])
        slaves[unit] = ModbusSlaveContext(hr=registers, zero_mode=True)
    return ModbusServerContext(slaves=slaves, single=False)


async def serve(port):
    server = asyncio.ensure_future(
        StartAsyncTcpServer(context=context(), address=("127.0.0.1", port)))
    for _ in range(100):
        await asyncio.sleep(0.05)
        try:
            _, writer = await asyncio.open_connection("127.0.0.1", port)
            writer.close()
            break
        except OSError:
            continue
    print("ready", flush=True)
    await server


asyncio.run(serve(int(sys.argv[1])))
