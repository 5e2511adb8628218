// A TSL UMD 5.0 sender as switchers' gateways are built: the tsl-umd-v5
// package. Argument: the package's folder. One tally per line of stdin,
// "HOW PORT SCREEN INDEX LEFT RIGHT" (HOW: udp, udpdle for UDP wrapped as a
// stream, tcp), each answered by a line "sent" once handed to the system.
'use strict';
const TSL5 = require(process.argv[2]);
const readline = require('readline');

const umd = new TSL5();
const lines = readline.createInterface({input: process.stdin});
lines.on('line', (line) => {
    const [how, port, screen, index, left, right] = line.trim().split(/\s+/);
    const tally = {
        screen: Number(screen),
        index: Number(index),
        display: {rh_tally: Number(right), text_tally: 0, lh_tally: Number(left), brightness: 3,
                  text: 'Camera ' + index},
    };
    if (how === 'tcp')
        umd.sendTallyTCP('127.0.0.1', Number(port), tally);
    else
        umd.sendTallyUDP('127.0.0.1', Number(port), tally, how === 'udpdle');
    console.log('sent');
});
lines.on('close', () => setTimeout(() => process.exit(0), 100));
